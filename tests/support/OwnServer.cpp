#include "OwnServer.h"

#include "FreePort.h"

#include <QProcess>

#include <stdexcept>

OwnServer::OwnServer(QString options) : m_port(freePort()), m_options(std::move(options)) {
    start();
}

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
                       QStringLiteral("--innodb-log-file-size=4M --innodb-buffer-pool-size=16M ") +
                           m_options);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/dbserver.sh"),
                  {QString::fromLatin1(action), m_dir.path(), m_port});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error(std::string("the test's own server did not ") + action + ": " +
                                 process.readAllStandardError().toStdString());
}

void OwnServer::stop() { script("stop"); }

void OwnServer::start() { script("start"); }
