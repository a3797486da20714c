/*
 * Line files pass through the system code page both ways: readLines decodes through parseLines,
 * and writeLines encodes through linesContent and hands the bytes to FileReplacement in the order
 * open, write, commit.
 */
#include "TextLines.h"

#include "Error.h"
#include "SafeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace velmora {

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileReadError(path, file.errorString());
    return parseLines(file.readAll());
}

QStringList parseLines(const QByteArray& content) {
    QString text = QStringDecoder(QStringConverter::System).decode(content);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // Without this, "a\r\nb\r\n" would give a third, empty line; an empty content gives no lines
    // at all.
    if (lines.last().isEmpty())
        lines.removeLast(); // the break that closes the last line
    return lines;
}

QByteArray linesContent(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return QStringEncoder(QStringConverter::System).encode(text);
}

void writeLines(const QString& path, const QStringList& lines) {
    FileReplacement file(path);
    file.open();
    file.write(linesContent(lines));
    file.commit();
}

} // namespace velmora
