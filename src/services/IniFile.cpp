#include "IniFile.h"

#include "Error.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <SimpleIni.h>

#include <vector>

namespace velmora {

QString IniFile::read(const QString& section, const QString& key, const QString& fallback) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    return iniValue(file.readAll(), section, key, fallback);
}

QString iniValue(const QByteArray& content, const QString& section, const QString& key,
                 const QString& fallback) {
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
    QFile file(m_path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        file.close();
    }
    QList<QPair<QByteArray, QByteArray>> bytes;
    for (const auto& [key, value] : values)
        bytes.append({key.toLocal8Bit(), value.toLocal8Bit()});
    // Written whole beside it and put in its place: the file carries what must not be lost
    // (an unsettled take-over), which a full disk or a crash in the middle would.
    FileReplacement replacement(m_path);
    replacement.open();
    replacement.write(updateIniText(content, section.toLocal8Bit(), bytes));
    replacement.commit();
}

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The name of a "[section]" line; null when the line is no section header.
QByteArray sectionName(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('[') || !trimmed.contains(']'))
        return {};
    return trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
}

} // namespace

QByteArray updateIniText(const QByteArray& text, const QByteArray& section,
                         const QList<QPair<QByteArray, QByteArray>>& values) {
    const QByteArray eol = text.isEmpty() || text.contains("\r\n") ? "\r\n" : "\n";
    QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    const bool endsWithBreak = text.endsWith('\n');
    if (endsWithBreak)
        lines.removeLast(); // the empty piece after the last line break
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    std::vector<bool> written(size_t(values.size()), false);
    qsizetype sectionEnd = -1; // line index after the section's last key or its header
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        const QByteArray header = sectionName(line);
        if (!header.isNull()) {
            inSection = sameName(header, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf('=');
        const QByteArray trimmed = line.trimmed();
        if (equals < 0 || trimmed.startsWith(';') || trimmed.startsWith('#')) {
            if (!trimmed.isEmpty())
                sectionEnd = i + 1;
            continue;
        }
        sectionEnd = i + 1;
        for (qsizetype v = 0; v < values.size(); ++v) {
            if (!sameName(line.left(equals), values[v].first))
                continue;
            qsizetype valueStart = equals + 1;
            while (valueStart < line.size() &&
                   (line[valueStart] == ' ' || line[valueStart] == '\t'))
                ++valueStart;
            line = line.left(valueStart) + values[v].second;
            written[size_t(v)] = true;
        }
    }

    QList<QByteArray> missing;
    for (qsizetype v = 0; v < values.size(); ++v)
        if (!written[size_t(v)])
            missing.append(values[v].first + '=' + values[v].second);
    if (sectionEnd >= 0) {
        for (qsizetype m = 0; m < missing.size(); ++m)
            lines.insert(sectionEnd + m, missing[m]);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append('[' + section + ']');
        lines.append(missing);
    }

    QByteArray result;
    for (const QByteArray& line : lines)
        result += line + eol;
    return result;
}

} // namespace velmora
