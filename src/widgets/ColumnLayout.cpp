#include "ColumnLayout.h"

#include "../services/Error.h"
#include "../services/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace velmora {
namespace {

const std::pair<const char*, Qt::Alignment> alignmentNames[] = {
    {"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}};

std::optional<Qt::Alignment> alignmentOf(const QString& name) {
    for (const auto& [text, alignment] : alignmentNames)
        if (name == QLatin1String(text))
            return alignment;
    return std::nullopt;
}

QString nameOf(Qt::Alignment alignment) {
    for (const auto& [text, value] : alignmentNames)
        if (alignment & value)
            return QString::fromLatin1(text);
    return QStringLiteral("left");
}

Error layoutError(const QString& path, int line, const QString& reason) {
    return Error(QStringLiteral("Nastavení sloupců %1 nelze načíst (řádek %2): %3")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(line)
                     .arg(reason));
}

GridColumn parseLine(const QString& path, int number, const QString& line) {
    const QStringList parts = line.split(u';');
    if (parts.size() < 6)
        throw layoutError(path, number, QStringLiteral("čekám šest údajů oddělených středníkem"));
    static const QRegularExpression fieldName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    GridColumn column;
    column.field = parts[0].trimmed();
    if (!fieldName.match(column.field).hasMatch())
        throw layoutError(path, number, QStringLiteral("neplatný název pole"));
    bool ok = false;
    column.width = parts[1].trimmed().toInt(&ok);
    if (!ok || column.width < 0 || column.width > 5000)
        throw layoutError(path, number, QStringLiteral("neplatná šířka"));
    const QString alignment = parts[2].trimmed();
    column.alignment = alignmentOf(alignment);
    if (!column.alignment && alignment != QLatin1String("auto"))
        throw layoutError(path, number, QStringLiteral("neznámé zarovnání"));
    const std::optional<Qt::Alignment> titleAlignment = alignmentOf(parts[3].trimmed());
    if (!titleAlignment)
        throw layoutError(path, number, QStringLiteral("neznámé zarovnání titulku"));
    column.titleAlignment = *titleAlignment;
    const QString visible = parts[4].trimmed();
    if (visible != QLatin1String("0") && visible != QLatin1String("1"))
        throw layoutError(path, number, QStringLiteral("viditelnost musí být 0 nebo 1"));
    column.visible = visible == QLatin1String("1");
    column.title = parts.mid(5).join(u';');
    return column;
}

} // namespace

GridColumns readColumnLayout(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw layoutError(path, 0, file.errorString());
    return parseColumnLayout(path, file.readAll());
}

GridColumns parseColumnLayout(const QString& path, const QByteArray& content) {
    const QString text = QString::fromUtf8(content);
    GridColumns columns;
    const QStringList lines = text.split(u'\n');
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines[index];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        columns.push_back(parseLine(path, index + 1, line));
    }
    if (columns.empty())
        throw layoutError(path, int(lines.size()),
                          QStringLiteral("soubor neobsahuje žádný sloupec"));
    return columns;
}

GridColumns withKeyShown(GridColumns layout, const GridColumns& designed, const QString& key) {
    const auto isKey = [&key](const GridColumn& column) {
        return column.field.compare(key, Qt::CaseInsensitive) == 0;
    };
    const auto present = std::find_if(layout.begin(), layout.end(), isKey);
    if (present != layout.end()) {
        present->visible = true;
        return layout;
    }
    const auto planned = std::find_if(designed.begin(), designed.end(), isKey);
    GridColumn column;
    if (planned != designed.end())
        column = *planned;
    else
        column.field = key;
    column.visible = true;
    const auto place = std::min(size_t(planned - designed.begin()), layout.size());
    layout.insert(layout.begin() + qsizetype(place), column);
    return layout;
}

QStringList withoutUnknownFields(GridColumns& layout, const QStringList& fields) {
    QStringList unknown;
    std::erase_if(layout, [&](const GridColumn& column) {
        if (fields.contains(column.field, Qt::CaseInsensitive))
            return false;
        unknown << column.field;
        return true;
    });
    return unknown;
}

void writeColumnLayout(const QString& path, const GridColumns& columns) {
    QString text = QStringLiteral("# Velmora column layout\n"
                                  "# field;width;alignment;title alignment;visible;title\n");
    for (const GridColumn& column : columns)
        text += QStringLiteral("%1;%2;%3;%4;%5;%6\n")
                    .arg(column.field)
                    .arg(column.width)
                    .arg(column.alignment ? nameOf(*column.alignment) : QStringLiteral("auto"),
                         nameOf(column.titleAlignment), column.visible ? "1" : "0",
                         QString(column.title).replace(u'\n', u' '));
    // Written beside it and put in its place whole: a full disk leaves the old file.
    FileReplacement file(path);
    file.open();
    file.write(text.toUtf8());
    file.commit();
}

} // namespace velmora
