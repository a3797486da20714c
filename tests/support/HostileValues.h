#pragma once
#include <QString>
#include <QStringList>

// Texts that try to break out of a statement, or that a careless program would store
// changed: for every path that puts a value into a statement.
inline QStringList hostileValues() {
    QStringList values{
        QStringLiteral("O'Brien"),
        QStringLiteral("''"),
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QStringLiteral("a\"b'c"),
        QStringLiteral("\\"),
        QStringLiteral("konec\\"),
        QStringLiteral("\\'"),
        QStringLiteral("\\\\'"),
        QStringLiteral("\\0"),
        QStringLiteral("\\n\\r\\t\\Z"),
        QStringLiteral("%"),
        QStringLiteral("_"),
        QStringLiteral("25%1_"),
        QStringLiteral("a;b"),
        QStringLiteral("'; drop table sentinel; --"),
        QStringLiteral("\"; drop table sentinel; #"),
        QStringLiteral("x' or '1'='1"),
        QStringLiteral("x\" or \"1\"=\"1"),
        QStringLiteral("-- komentář"),
        QStringLiteral("# komentář"),
        QStringLiteral("/* komentář */"),
        QStringLiteral("*/"),
        QStringLiteral("řádek 1\nřádek 2"),
        QStringLiteral("CR\rLF\r\n"),
        QStringLiteral("tab\there"),
        QStringLiteral("nul\u0000byte"),
        QStringLiteral("příliš žluťoučký kůň úpěl ďábelské ódy"),
        QStringLiteral("PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"),
        QStringLiteral("áčďéěíňóřšťúůýž ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"),
        QStringLiteral("nezlomitelná\u00A0mezera"),
        QStringLiteral("€ – „uvozovky“ ‚jednoduché‘ …"),
        QStringLiteral("emoji 😀"),        // outside cp1250: refused
        QStringLiteral("中文"),           // outside cp1250: refused
        QStringLiteral("עברית"),          // right-to-left, outside cp1250: refused
        QStringLiteral("e\u0301"),        // combining accent, outside cp1250: refused
        QStringLiteral("\u202Eobráceně"), // right-to-left override: refused
        QStringLiteral(" mezery "),
        QStringLiteral(""),
        QStringLiteral("0x41"),
        QStringLiteral("NULL"),
        QStringLiteral("@pora"),
        QStringLiteral("?"),
        QStringLiteral("$1"),
    };
    values << QString(10, u'Z') << QString(11, u'Y') << QString(70000, u'x');
    return values;
}
