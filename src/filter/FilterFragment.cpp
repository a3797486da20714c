#include "FilterFragment.h"

#include <QRegularExpression>

namespace velmora {
namespace {

// Reads a filter fragment from its start; each step takes what it recognises or fails.
class FragmentReader {
public:
    FragmentReader(const QString& line, const Quote& quote)
        // A backslash is doubled by the quoting routine only where the server reads
        // backslash escapes: the history was written in the same mode.
        : m_line(line), m_quote(quote),
          m_backslashEscapes(quote(QStringLiteral("\\")).size() == 4) {}

    std::optional<QString> fragment() {
        if (!take(QStringLiteral(" and ")))
            return std::nullopt;
        QString rewritten = QStringLiteral(" and ");
        for (;;) {
            const std::optional<QString> condition = this->condition();
            if (!condition)
                return std::nullopt;
            rewritten += *condition;
            if (m_at == m_line.size())
                return rewritten;
            if (!take(QStringLiteral(" AND ")))
                return std::nullopt;
            rewritten += QStringLiteral(" AND ");
        }
    }

private:
    bool take(const QString& text) {
        if (!QStringView(m_line).mid(m_at).startsWith(text))
            return false;
        m_at += text.size();
        return true;
    }

    std::optional<QString> matched(const QRegularExpression& pattern) {
        const QRegularExpressionMatch match =
            pattern.match(m_line, m_at, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return std::nullopt;
        m_at = match.capturedEnd();
        return match.captured();
    }

    std::optional<QString> condition() {
        const std::optional<QString> field = name();
        if (!field)
            return std::nullopt;
        for (const QString& nullTest : {QStringLiteral(" is null"), QStringLiteral(" is not null")})
            if (take(nullTest))
                return sqlIdentifier(*field) + nullTest;
        // The longer operators first: " <> " is not " < " followed by ">".
        for (const QString& op :
             {QStringLiteral(" <> "), QStringLiteral(" >= "), QStringLiteral(" <= "),
              QStringLiteral(" = "), QStringLiteral(" > "), QStringLiteral(" < ")})
            if (take(op)) {
                const std::optional<QString> value = this->value();
                if (!value)
                    return std::nullopt;
                return sqlIdentifier(*field) + op + *value;
            }
        return std::nullopt;
    }

    // A plain name, or one in backticks as sqlIdentifier() writes it.
    std::optional<QString> name() {
        static const QRegularExpression plain(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
        if (!take(QStringLiteral("`")))
            return matched(plain);
        QString name;
        while (m_at < m_line.size()) {
            if (take(QStringLiteral("``")))
                name += u'`';
            else if (take(QStringLiteral("`")))
                return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
            else
                name += m_line[m_at++];
        }
        return std::nullopt;
    }

    // A number as the filter writes one, or a text literal, quoted anew.
    std::optional<QString> value() {
        static const QRegularExpression number(
            QStringLiteral("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?"));
        if (!take(QStringLiteral("'")))
            return matched(number);
        QString text;
        while (m_at < m_line.size()) {
            if (take(QStringLiteral("''")))
                text += u'\'';
            else if (take(QStringLiteral("'")))
                return m_quote(text);
            else if (m_backslashEscapes && m_line[m_at] == u'\\') {
                if (!take(QStringLiteral("\\\\")))
                    return std::nullopt; // the quoting routine writes no other escape
                text += u'\\';
            } else
                text += m_line[m_at++];
        }
        return std::nullopt;
    }

    const QString& m_line;
    const Quote& m_quote;
    const bool m_backslashEscapes;
    qsizetype m_at = 0;
};

} // namespace

std::optional<QString> rewrittenFilterFragment(const QString& line, const Quote& quote) {
    return FragmentReader(line, quote).fragment();
}

} // namespace velmora
