#pragma once
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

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

// A phrase looked for in cp1250 texts without regard to case, found where
// QString::contains(phrase, Qt::CaseInsensitive) finds it in their decoded text (each
// character folded alone), but on the bytes as received: a list narrowed at every pause
// in typing decodes none of its thousands of values.
class FoldedPhrase {
public:
    explicit FoldedPhrase(const QString& phrase = {});
    bool isEmpty() const { return m_folded.empty(); }
    bool foundIn(std::string_view text) const;

private:
    std::u16string m_folded;
};

} // namespace velmora::db::cp1250
