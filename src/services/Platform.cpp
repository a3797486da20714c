#include "Platform.h"

#include <QDir>
#include <QStandardPaths>

#include <QCoreApplication>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace velmora::platform {

QString environmentValue(const char* name) { return qEnvironmentVariable(name); }

QString userName() {
    if (qEnvironmentVariableIsSet("USERNAME"))
        return environmentValue("USERNAME");
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return environmentValue("USER");
}

QString computerName() {
    if (qEnvironmentVariableIsSet("COMPUTERNAME"))
        return environmentValue("COMPUTERNAME");
    return QSysInfo::machineHostName();
}

QString programFilePath() { return QCoreApplication::applicationFilePath(); }

QString documentsFile(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

} // namespace velmora::platform
