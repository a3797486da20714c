#include "SharedSettings.h"

#include "velmora_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmora {

QString sharedSettingsPath() {
    return QDir::current().absoluteFilePath(QStringLiteral("../tarkon05.ini"));
}

SharedSettings readSharedSettings(const IniFile& ini) {
    const QString section = QStringLiteral("LogON");
    const auto read = [&](const char* key, const char* fallback) {
        return ini.read(section, QString::fromLatin1(key), QString::fromUtf8(fallback));
    };
    SharedSettings settings;
    settings.connection.server = read("IP", VELMORA_DEFAULT_HOST);
    settings.connection.user = read("User", VELMORA_DEFAULT_USER);
    settings.connection.password = read("Password", VELMORA_DEFAULT_PASSWORD);
    settings.connection.port = read("SQLport", VELMORA_DEFAULT_PORT);
    settings.connection.database = read("Database", VELMORA_DEFAULT_DATABASE);
    // Made absolute now: a later change of the working directory does not move them.
    const auto file = [&](const char* key) {
        const QString path = read(key, "").trimmed();
        return path.isEmpty() ? path : QDir::current().absoluteFilePath(path);
    };
    settings.connection.tls.ca = file("SSLCA");
    settings.connection.tls.cert = file("SSLCert");
    settings.connection.tls.key = file("SSLKey");
    settings.connection.tls.serverPublicKey = file("ServerPublicKey");
    settings.cisloPC = read("CisloPC", VELMORA_DEFAULT_WORKSTATION);
    settings.updateUrl = read("UpdateURL", VELMORA_DEFAULT_UPDATE_URL);
    // A key the build carries wins: the shared file is writable by more people than should
    // choose what every workstation runs.
    const QString builtIn = QStringLiteral(VELMORA_UPDATE_PUBLIC_KEY).trimmed();
    settings.updatePublicKey = builtIn.isEmpty() ? read("UpdatePublicKey", "").trimmed() : builtIn;
    settings.updateAllowHttp = read("UpdateAllowHttp", "0").trimmed() == QLatin1String("1");
    bool numeric = false;
    const int timeout = read("UpdateTimeout", "60").trimmed().toInt(&numeric);
    settings.updateTimeout = numeric && timeout > 0 ? timeout : 60;
    return settings;
}

db::ConnectionParams::Tls keptLocally(db::ConnectionParams::Tls tls) {
    static const QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("velmora-tls-XXXXXX")));
    if (!folder.isValid())
        return tls;
    const char* const names[] = {"ca", "cert", "key", "server-public-key"};
    int index = 0;
    for (QString* file : {&tls.ca, &tls.cert, &tls.key, &tls.serverPublicKey}) {
        const QString copy = folder.filePath(QString::fromLatin1(names[index++]) + u'-' +
                                             QFileInfo(*file).fileName());
        if (file->isEmpty())
            continue;
        QFile::remove(copy);
        if (QFile::copy(*file, copy))
            *file = copy;
    }
    return tls;
}

} // namespace velmora
