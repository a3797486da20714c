#pragma once
#include <QByteArray>
#include <QString>

// The shared database speaks cp1250 (Windows Central European). The program works in
// Unicode and converts at the wire; a character that cp1250 cannot carry is refused,
// never replaced by "?" or anything else.
namespace velmora::db::cp1250 {

// Throws Error naming the first character that has no cp1250 code.
QByteArray encode(const QString& text);
QString decode(const char* data, qsizetype size);
// The text with each character that cp1250 has no code for replaced by `standIn`, for a
// text whose exact characters matter less than its getting stored (a log's captions).
QString withStandIns(const QString& text, QChar standIn);

} // namespace velmora::db::cp1250
