#include "History.h"

#include "Platform.h"
#include "XProcs.h"
#include "velmora_config.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>
#endif

namespace velmora {

QString LocalIP() {
#ifdef _WIN32
    // Windows' sockets want their start once per process; later calls only count.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return {};
#endif
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0)
        return {};
    QString result;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            result = QString::fromLatin1(text);
    }
    freeaddrinfo(list);
    return result;
}

void GetBuildInfo(std::uint16_t& major, std::uint16_t& minor, std::uint16_t& release,
                  std::uint16_t& build) {
    // Read from the file once: an export names the version too.
    static const auto fileVersion = platform::programFileVersion();
    if (const auto& version = fileVersion) {
        major = (*version)[0];
        minor = (*version)[1];
        release = (*version)[2];
        build = (*version)[3];
        return;
    }
    major = VELMORA_VERSION_MAJOR;
    minor = VELMORA_VERSION_MINOR;
    release = VELMORA_VERSION_PATCH;
    build = VELMORA_VERSION_TWEAK;
}

QString buildVersionText() {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetBuildInfo(major, minor, release, build);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString ZapisHistorieM(const QString& pc, const QString& stredisko, const QString& modul,
                       const QString& misto, const LiteralEscaper& escape) {
    const QString ip = LocalIP();
    const QString user = platform::userName();
    const QString computer = platform::computerName();
    const QString fileTime = VratDatumCasMy(fileDate(platform::programFilePath()));
    const QString version = buildVersionText();
    const QString now = VratDatumCasMy(QDateTime::currentDateTime());

    const auto v = [&](const QString& value) { return escape(value, u'"'); };
    return QStringLiteral("insert into historiem ") + "set modul = \"" + v(modul) + "\", pc = \"" +
           v(pc) + "\", stredisko = \"" + v(stredisko) + "\",datumcas = \"" + v(now) +
           "\",ipadr = \"" + v(ip) + "\", computeruser = \"" + v(user) + "\", computername = \"" +
           v(computer) + "\",mdatumcas = \"" + v(fileTime) + "\", mverze=\"" + v(version) +
           "\",misto=\"" + v(misto) + "\";";
}

} // namespace velmora
