#include "OwnServer.h"

#include <QProcess>

#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port nobody listens on now: the system's choice for a socket bound to port 0.
QString freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = probe >= 0 &&
                       bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        close(probe);
    if (!bound)
        throw std::runtime_error("no free port for a test server");
    return QString::number(ntohs(address.sin_port));
}

} // namespace

OwnServer::OwnServer() : m_port(freePort()) { start(); }

OwnServer::~OwnServer() {
    try {
        stop();
    } catch (...) {
    }
}

void OwnServer::script(const char* action) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Small files and memory: the server lives for one test.
    environment.insert(QStringLiteral("VELMORA_DB_OPTIONS"),
                       QStringLiteral("--innodb-log-file-size=4M --innodb-buffer-pool-size=16M"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/dbserver.sh"),
                  {QString::fromLatin1(action), m_dir.path(), m_port});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error(std::string("the test's own server did not ") + action + ": " +
                                 process.readAllStandardError().toStdString());
}

void OwnServer::stop() { script("stop"); }

void OwnServer::start() { script("start"); }
