/*
 * Builds the crate statements as lists of text lines, quoting every typed or stored value through
 * the caller's Quote, and holds the text checks that decide whether a sheet row's part, crate
 * number and quantity may enter them.
 */
#include "CrateStatements.h"

#include "../services/SqlValues.h"
#include "../services/XProcs.h"

#include <QRegularExpression>

namespace velmora {

QString cratesWithPartStatement() {
    return QStringLiteral("select *, right(partiecela,2) as dil from sklpalety");
}

QStringList cratePanelStatement(const QString& lotCode, bool withZeroBalances, const Quote& quote) {
    // Equality finds a crate holding the bare code; the LIKE finds the code followed by "-" and
    // anything, with the code's own wildcards escaped so it matches literally.
    QStringList lines{cratesWithPartStatement() + QStringLiteral(" where (PARTIECELA = ") +
                          quote(lotCode) + QStringLiteral(" or PARTIECELA LIKE ") +
                          quote(likeEscape(lotCode) + QStringLiteral("-%")) + likeEscapeClause() +
                          u')',
                      QStringLiteral(" and cislo < 4301")};
    if (!withZeroBalances)
        lines << QStringLiteral(" and zustatek > 0");
    lines << QStringLiteral(" order by dil, cislo");
    return lines;
}

bool crateOfLot(const QString& crateCode, const QString& lotCode) {
    // Lot "25" owns "25" and "25-01"; lot "25-1" does not own "25-12", since "25-12" does not
    // start with "25-1-".
    return crateCode == lotCode || crateCode.startsWith(lotCode + u'-');
}

QStringList placeLookupStatement(const QString& typed, const Quote& quote) {
    // A hyphen in the text chooses the name: "A-3" is looked up as misto, "A3" as kod.
    const bool byName = strPos(QStringLiteral("-"), typed, 1) > 0;
    return {QStringLiteral("select * from sklmista"),
            (byName ? QStringLiteral(" where misto=") : QStringLiteral(" where kod=")) +
                quote(typed)};
}

QString twoDigitPart(const QString& dil) { return strRight(u'0' + dil, 2); }

std::optional<QString> crateQuantity(const QString& typed) {
    static const QRegularExpression quantity(QStringLiteral("^\\d*([.,]\\d+)?$"));
    // The pattern accepts empty text, "5" and "5,25" but not "5." or "1,2,3"; the extra tests
    // refuse ",5", which the pattern alone lets through.
    if (!quantity.match(typed).hasMatch() || typed.startsWith(u',') || typed.startsWith(u'.'))
        return std::nullopt;
    return strReplace(typed, u',', QStringLiteral("."));
}

bool isCrateNumber(const QString& typed) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    return digits.match(typed).hasMatch() && typed.toInt() <= lastCrateNumber;
}

bool isPartNumber(const QString& typed) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,2}$"));
    return digits.match(typed).hasMatch();
}

QStringList crateContentStatement(const QString& cislo, const Quote& quote) {
    return {QStringLiteral("select PARTIECELA, ZUSTATEK from sklpalety where cislo=") +
            quote(cislo)};
}

QStringList crateWriteStatement(const CrateRow& row, const CrateLot& lot, const Quote& quote) {
    // The quantity is appended to a literal 0, so "12.5" gives "ZBYTEK = 012.5" and empty gives
    // "ZBYTEK = 0"; ZUSTATEK and PUVZUSTA take columns assigned before them, so they stay last.
    return {QStringLiteral("update sklpalety SET PARTIECELA = ") +
                quote(lot.pace + u'-' + twoDigitPart(row.dil)) + u',',
            QStringLiteral("LOMENI=0,STREDISKO=\"11\","),
            QStringLiteral("MISTO=") + quote(row.misto) + u',',
            QStringLiteral("NAZ_DRU=") + quote(lot.nazd) + QStringLiteral(",NAZ_ODRU=") +
                quote(lot.nazo) + u',',
            QStringLiteral("STUPEN=") + quote(lot.stup) + QStringLiteral(",NAZEVOSIVA=") +
                quote(lot.naze) + u',',
            QStringLiteral("DATUMBAL = NOW(), PPOHYB = NOW(),"),
            QStringLiteral("ZBYTEK = 0") + crateQuantity(row.mnozstvi).value_or(QString()) + u',',
            QStringLiteral("ZUSTATEK = ZBYTEK, PUVZUSTA = ZUSTATEK, CPC=") + quote(lot.cpc),
            QStringLiteral(" where cislo=") + quote(row.cislo),
            QStringLiteral(";")};
}

} // namespace velmora
