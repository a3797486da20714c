#include "IniFile.h"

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

} // namespace velmora
