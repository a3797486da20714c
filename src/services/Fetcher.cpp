#include "Fetcher.h"

#include "Error.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <curl/curl.h>

namespace velmora {
namespace {

// libcurl is opened at the first fetch, not with the program: with the TLS, Kerberos and
// LDAP libraries it brings, it would be a third of the libraries the system loads and
// binds before the main window can open, for a fetch that comes only with an update.
struct CurlLibrary {
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    QString problem; // why it could not be used
};

template <typename Function> bool resolve(QLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

CurlLibrary loadCurl() {
    CurlLibrary curl;
#ifdef _WIN32
    // libcurl.dll, by its full name in the program's folder: never one found elsewhere.
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcurl.dll"));
#else
    QLibrary library(QStringLiteral("curl"), 4); // libcurl.so.4, never unloaded
#endif
    if (!library.load()) {
        curl.problem = library.errorString();
        return curl;
    }
    if (!resolve(library, "curl_easy_init", curl.easyInit) ||
        !resolve(library, "curl_easy_setopt", curl.easySetopt) ||
        !resolve(library, "curl_easy_perform", curl.easyPerform) ||
        !resolve(library, "curl_easy_getinfo", curl.easyGetinfo) ||
        !resolve(library, "curl_easy_cleanup", curl.easyCleanup) ||
        !resolve(library, "curl_easy_strerror", curl.easyStrerror) ||
        !resolve(library, "curl_slist_append", curl.slistAppend) ||
        !resolve(library, "curl_slist_free_all", curl.slistFreeAll)) {
        curl.problem = library.errorString();
        curl.easyInit = nullptr;
    }
    return curl;
}

const CurlLibrary& curlLibrary() {
    static const CurlLibrary curl = loadCurl();
    return curl;
}

struct Transfer {
    QIODevice* file;
    const Fetcher::Progress* progress;
    qint64 maxBytes = 0;
    qint64 received = 0;
    bool writeFailed = false;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const qint64 bytes = qint64(size * count);
    transfer->received += bytes;
    if (transfer->maxBytes > 0 && transfer->received > transfer->maxBytes) {
        transfer->tooLarge = true; // a server that announces no length is stopped here
        return 0;
    }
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

using Failure = Fetcher::Failure;

// What a failed transfer means for the user.
Fetcher::Result failed(Failure failure, const QString& reason) {
    QString sentence;
    switch (failure) {
    case Failure::Unreachable:
        sentence = QStringLiteral("K serveru aktualizací se nelze připojit.");
        break;
    case Failure::Status:
        sentence = QStringLiteral("Server aktualizací soubor nevydal.");
        break;
    case Failure::Certificate:
        sentence = QStringLiteral("Certifikát serveru aktualizací není platný; nic nebylo "
                                  "staženo.");
        break;
    case Failure::Refused:
        sentence = QStringLiteral("Server aktualizací přesměroval na nepovolenou adresu; nic "
                                  "nebylo staženo.");
        break;
    case Failure::TimedOut:
        sentence = QStringLiteral("Server aktualizací neodpověděl včas.");
        break;
    case Failure::TooLarge:
        sentence = QStringLiteral("Soubor na serveru aktualizací je větší, než program přijme.");
        break;
    case Failure::Cancelled:
        sentence = QStringLiteral("Stahování bylo zrušeno.");
        break;
    case Failure::Broken:
    case Failure::None:
        sentence = QStringLiteral("Přenos ze serveru aktualizací se nezdařil.");
        break;
    }
    return {failure, sentence + QStringLiteral("\n(") + reason + u')'};
}

Failure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Failure::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return Failure::Certificate;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return Failure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return Failure::Cancelled;
    default:
        return Failure::Broken;
    }
}

} // namespace

Fetcher::Result CurlFetcher::fetch(const QString& url, const QString& path,
                                   const Progress& progress, Limits limits) {
    // The body goes to a temporary file beside the target, put in its place only when whole
    // (never through a link); one not committed is removed.
    FileReplacement file(path);
    file.open();
    const CurlLibrary& library = curlLibrary();
    if (!library.easyInit)
        return failed(Failure::Broken, library.problem);
    CURL* curl = library.easyInit();
    if (!curl)
        return failed(Failure::Broken, QStringLiteral("curl_easy_init"));
    Transfer transfer{&file.device(), &progress, limits.maxBytes};
    // An https address must never be downgraded to plain http by a redirect.
    const bool https = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QByteArray address = url.toUtf8();
    curl_slist* headers = library.slistAppend(nullptr, "Cache-Control: no-cache");
    headers = library.slistAppend(headers, "Pragma: no-cache");
    library.easySetopt(curl, CURLOPT_URL, address.constData());
    library.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    library.easySetopt(curl, CURLOPT_USERAGENT, "Velmora");
    library.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#ifdef _WIN32
    // Windows' TLS asks whether the certificate was revoked and by default refuses it when
    // the list cannot be reached, as on a plant's closed network: there it checks what
    // it can (the certificate itself is still checked in full).
    library.easySetopt(curl, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    library.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    const QByteArray caFile = QFile::encodeName(m_caFile);
    if (!m_caFile.isEmpty())
        library.easySetopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (limits.maxBytes > 0)
        library.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    if (limits.totalSeconds > 0)
        library.easySetopt(curl, CURLOPT_TIMEOUT, long(limits.totalSeconds));
    library.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    library.easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    library.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_connectSeconds));
    library.easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    library.easySetopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_stallSeconds));
    library.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    library.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    library.easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    library.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    library.easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    library.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = library.easyPerform(curl);
    long status = 0;
    library.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    library.slistFreeAll(headers);
    library.easyCleanup(curl);

    if (transfer.writeFailed)
        throw fileWriteError(path, file.device().errorString());
    Result outcome;
    if (transfer.tooLarge)
        outcome = failed(Failure::TooLarge, QStringLiteral("> %1 B").arg(limits.maxBytes));
    else if (result != CURLE_OK)
        outcome = failed(failureOf(result), QString::fromUtf8(library.easyStrerror(result)));
    else if (status < 200 || status > 299)
        outcome = failed(Failure::Status, QStringLiteral("HTTP %1").arg(status));
    if (!outcome)
        return outcome;
    file.commit();
    return {};
}

} // namespace velmora
