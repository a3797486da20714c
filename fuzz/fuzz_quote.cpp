// The quoting routine: the literal it makes, read back as the server's lexer reads a
// literal, ends exactly where it should and holds exactly the input.
#include <db/Connection.h>

#include <cstdlib>

namespace {

// Reads a literal that starts after its opening delimiter, as MariaDB does; returns the
// position after the closing delimiter, or -1 when the literal does not end.
qsizetype scan(const QString& text, QChar delimiter, bool backslashEscapes, QString& value) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (backslashEscapes && c == u'\\' && at + 1 < text.size()) {
            const QChar next = text[++at];
            switch (next.unicode()) {
            case 'n':
                value += u'\n';
                break;
            case 't':
                value += u'\t';
                break;
            case 'r':
                value += u'\r';
                break;
            case 'b':
                value += u'\b';
                break;
            case '0':
                value += QChar(0);
                break;
            case 'Z':
                value += QChar(26);
                break;
            case '%':
            case '_':
                value += u'\\';
                value += next;
                break;
            default:
                value += next;
            }
        } else if (c == delimiter) {
            if (at + 1 < text.size() && text[at + 1] == delimiter) {
                value += c;
                ++at;
            } else {
                return at + 1;
            }
        } else {
            value += c;
        }
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QChar delimiter : {QChar(u'\''), QChar(u'"')}) {
        for (const bool backslashEscapes : {true, false}) {
            const QString statement =
                velmora::db::escapeLiteral(input, delimiter, backslashEscapes) + delimiter +
                QStringLiteral(" or 1=1");
            QString value;
            const qsizetype end = scan(statement, delimiter, backslashEscapes, value);
            if (value != input || statement.mid(end) != QStringLiteral(" or 1=1"))
                std::abort();
        }
    }
    return 0;
}
