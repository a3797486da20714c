#include "WorkDir.h"

#include <QFile>
#include <services/XProcs.h>

WorkDir::WorkDir() : m_previous(QDir::currentPath()) {
    QDir(m_root.path()).mkdir(QStringLiteral("work"));
    QDir(m_root.path()).mkdir(QStringLiteral("program"));
    QDir::setCurrent(path());
    velmora::setProgramFolder(programPath());
}

WorkDir::~WorkDir() {
    QDir::setCurrent(m_previous);
    velmora::setProgramFolder(QString());
}

QByteArray WorkDir::readProgramFile(const QString& name) const {
    QFile file(QDir(programPath()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WorkDir::writeProgramFile(const QString& name, const QByteArray& content) {
    QFile file(QDir(programPath()).filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

void WorkDir::writeFile(const QString& name, const QByteArray& content) {
    QFile file(filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

QByteArray WorkDir::readFile(const QString& name) const {
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WorkDir::writeSettings(const QByteArray& content) {
    QFile file(m_root.filePath(QStringLiteral("tarkon05.ini")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

void WorkDir::writeSettings(const velmora::db::ConnectionParams& params, const QString& cisloPC,
                            const QString& more) {
    writeSettings((QStringLiteral("[LogON]\r\nIP=%1\r\nSQLport=%2\r\nUser=%3\r\nPassword=%4\r\n"
                                  "Database=%5\r\nCisloPC=%6\r\n")
                       .arg(params.server, params.port, params.user, params.password,
                            params.database, cisloPC) +
                   more)
                      .toUtf8());
}
