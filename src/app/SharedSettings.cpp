#include "SharedSettings.h"

#include "../services/Error.h"
#include "../services/SafeFile.h"
#include "velmora_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    if (tls.ca.isEmpty() && tls.cert.isEmpty() && tls.key.isEmpty() &&
        tls.serverPublicKey.isEmpty())
        return tls; // a plain connection: nothing to keep, no folder to make
    // One folder of the user's own for every run, so that nothing piles up; a copy named by
    // its source's path, so that runs with other settings keep theirs.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/tls");
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner))
        return tls;
    for (QString* file : {&tls.ca, &tls.cert, &tls.key, &tls.serverPublicKey}) {
        QFile source(*file);
        if (file->isEmpty() || !source.open(QIODevice::ReadOnly))
            continue; // connecting names a file it cannot read
        const QByteArray name =
            QCryptographicHash::hash(file->toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        const QString copy =
            folder + u'/' + QString::fromLatin1(name) + u'-' + QFileInfo(*file).fileName();
        try {
            FileReplacement replacement(copy);
            replacement.open();
            replacement.write(source.readAll());
            replacement.commit();
            *file = copy;
        } catch (const Error&) {
            // the file on the share stays in use
        }
    }
    return tls;
}

} // namespace velmora
