#include <db/Session.h>
#include <filter/FilterFragment.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The connection's quoting in either of the server's modes.
Quote quoting(bool backslashEscapes) {
    return [backslashEscapes](const QString& text) {
        return u'\'' + db::escapeLiteral(text, u'\'', backslashEscapes) + u'\'';
    };
}

// What the filter commands write comes back as it was written (a name that is no plain
// name in backticks), in both of the server's quoting modes.
TEST(FilterFragments, WhatTheFilterWritesIsTakenBack) {
    const char* const written[] = {
        " and NAZ_DRU = 'pšenice'",
        " and NAZ_DRU = 'pšenice' AND PORADI > 5",
        " and DAT_VU >= '2025-09-01' AND CAS_VU < '2025-09-01 13:05:00'",
        " and VYNOS <= 12.5 AND MNOZCI <> -3 AND X = 1.5e-05",
        " and POZNAMKA is null AND NAZ_ODRU is not null AND PORADI = 0",
        " and NAZEVPODNI = 'ZD ''Pod lesem''' AND NAZ_DRU = ''",
        " and NAZEVPODNI = 'a AND b = 1' AND SIDLO = ' and '",
        " and `název sloupce` = 'x' AND `a``b` > 2",
    };
    for (const bool backslashEscapes : {false, true})
        for (const char* line : written) {
            SCOPED_TRACE(line);
            EXPECT_EQ(rewrittenFilterFragment(QString::fromUtf8(line), quoting(backslashEscapes)),
                      QString::fromUtf8(line));
        }
}

// A backslash is read as the quoting routine of the mode writes it, and written anew.
TEST(FilterFragments, ABackslashIsReadInTheServersMode) {
    EXPECT_EQ(rewrittenFilterFragment(" and SIDLO = 'C:\\\\data'", quoting(true)),
              " and SIDLO = 'C:\\\\data'");
    EXPECT_EQ(rewrittenFilterFragment(" and SIDLO = 'C:\\data'", quoting(false)),
              " and SIDLO = 'C:\\data'");
    EXPECT_EQ(rewrittenFilterFragment(" and SIDLO = 'C:\\data'", quoting(true)), std::nullopt)
        << "an escape the routine never writes";
}

// Anything else is no filter of this program's, however close.
TEST(FilterFragments, AnythingElseIsRefused) {
    const char* const hostile[] = {
        "",
        " and 1=1; DROP TABLE pp_vu",
        " and PORADI > 5; DROP TABLE pp_vu",
        " and PORADI > 5 -- ",
        " and NAZ_DRU = 'a' OR 1=1",
        " and NAZ_DRU = 'a' or NAZ_DRU = 'b'",
        "and PORADI > 5",
        " AND PORADI > 5",
        " and PORADI > 5 AND ",
        " and PORADI > (select 1)",
        " and PORADI > 0x41",
        " and PORADI = PORADI",
        " and PORADI like '5%'",
        " and NAZ_DRU = 'neukončený",
        " and NAZ_DRU = 'a\\' OR 1=1 -- '",
        " and `neukončený = 1",
        " and `` = 1",
        " and pp_vu.PORADI > 5",
        " and PORADI  > 5",
        " and PORADI > 5\n",
    };
    for (const bool backslashEscapes : {false, true})
        for (const char* line : hostile) {
            SCOPED_TRACE(line);
            EXPECT_EQ(rewrittenFilterFragment(QString::fromUtf8(line), quoting(backslashEscapes)),
                      std::nullopt);
        }
}

} // namespace
