#include "IniFile.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <SimpleIni.h>

namespace velmora {

QString IniFile::read(const QString& section, const QString& key, const QString& fallback) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray content = file.readAll();
    // The shared settings come from Windows workstations: UTF-8 only when they say so.
    CSimpleIniA ini(false, false, false); // "A" compares names without case
    if (ini.LoadData(content.constData(), size_t(content.size())) < 0)
        return fallback;
    const char* value =
        ini.GetValue(section.toLocal8Bit().constData(), key.toLocal8Bit().constData(), nullptr);
    if (!value)
        return fallback;
    return QString::fromLocal8Bit(value).trimmed();
}

void IniFile::write(const QString& section, const QList<QPair<QString, QString>>& values) const {
    CSimpleIniA ini(false, false, false);
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.readAll();
        ini.LoadData(content.constData(), size_t(content.size()));
        file.close();
    }
    const QByteArray sectionName = section.toLocal8Bit();
    for (const auto& [key, value] : values)
        ini.SetValue(sectionName.constData(), key.toLocal8Bit().constData(),
                     value.toLocal8Bit().constData());
    std::string text;
    ini.Save(text);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw Error(QStringLiteral("Soubor nastavení %1 nelze zapsat: %2")
                        .arg(QDir::toNativeSeparators(m_path), file.errorString()));
}

} // namespace velmora
