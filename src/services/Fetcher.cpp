#include "Fetcher.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <curl/curl.h>

namespace velmora {
namespace {

struct Transfer {
    QSaveFile* file;
    const Fetcher::Progress* progress;
    bool writeFailed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const qint64 bytes = qint64(size * count);
    if (transfer->file->write(data, bytes) != bytes) {
        transfer->writeFailed = true;
        return 0; // ends the transfer
    }
    return size_t(bytes);
}

int reportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    if (!*transfer->progress)
        return 0;
    return (*transfer->progress)(qint64(received), total > 0 ? qint64(total) : -1) ? 0 : 1;
}

} // namespace

bool CurlFetcher::fetch(const QString& url, const QString& path, QString& failure,
                        const Progress& progress) {
    // The body goes to a temporary file beside the target, renamed over it only when whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("Do složky %1 nelze zapisovat: %2")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file.errorString()));
    CURL* curl = curl_easy_init();
    if (!curl) {
        failure = QStringLiteral("Knihovnu pro přenos nelze spustit.");
        file.cancelWriting();
        return false;
    }
    Transfer transfer{&file, &progress};
    const QByteArray address = url.toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmora");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_connectSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_stallSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (transfer.writeFailed) {
        file.cancelWriting();
        throw fileWriteError(path, file.errorString());
    }
    if (result != CURLE_OK)
        failure = QString::fromUtf8(curl_easy_strerror(result));
    else if (status < 200 || status > 299)
        failure = QStringLiteral("server odpověděl %1").arg(status);
    if (!failure.isEmpty()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw fileWriteError(path, file.errorString());
    return true;
}

} // namespace velmora
