#pragma once
#include "../services/SqlValues.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Statements of the crate panel, the crate sheet's place check and the crate write.
namespace velmora {

// The lot the crate sheet writes for, as the main window hands it over.
struct CrateLot {
    QString pace; // PARTIECELA of the lot
    QString nazd, nazo, stup, naze;
    QString cpc; // workstation number
};

// One row of the crate sheet, its texts as they stand.
struct CrateRow {
    int number = 0; // 1 to 12
    QString dil, cislo, mnozstvi, misto;
};

// Every crate with its part of the lot ("dil", the last two characters of its code): the
// crate panel's columns, which cratePanelStatement() narrows to one lot's crates.
QString cratesWithPartStatement();

// The crates of a lot below 4301, ordered by part and number: the crates whose code is
// the lot's code, or the lot's code followed by "-" and the part. The code is a literal,
// never a pattern, so "25-1" lists none of lot "25-12"'s crates. Without
// `withZeroBalances`, only crates with a positive balance.
QStringList cratePanelStatement(const QString& lotCode, bool withZeroBalances, const Quote& quote);

// Whether a crate's code is one of the lot's: the lot's code, or it with "-" and a part.
bool crateOfLot(const QString& crateCode, const QString& lotCode);

// A largest crate number the sheet accepts; the panel lists crates below 4301.
constexpr int lastCrateNumber = 4300;

// The storage place typed into the sheet: by its full name when it holds a hyphen,
// else by its code.
QStringList placeLookupStatement(const QString& typed, const Quote& quote);

// The part number as two digits: "1" is "01", "12" is "12", "" is "0".
QString twoDigitPart(const QString& dil);
// The quantity as it goes after "ZBYTEK = 0": digits, or digits with one decimal
// comma or point (made a point); empty is allowed (the crate gets 0). Anything else
// gives no text: it must not reach the statement.
std::optional<QString> crateQuantity(const QString& typed);
// Whether a crate number text names a crate the sheet may write: 0 to 4300.
bool isCrateNumber(const QString& typed);
// Whether a part number text is one the crate code can carry: one or two digits.
bool isPartNumber(const QString& typed);

// What the crate holds now, asked before it is overwritten.
QStringList crateContentStatement(const QString& cislo, const Quote& quote);
// Fills the crate with the row: its part of the lot, place, lot data, dates, quantity
// as remainder, balance and initial balance, in this order of assignments.
// The quantity must have passed crateQuantity().
QStringList crateWriteStatement(const CrateRow& row, const CrateLot& lot, const Quote& quote);

} // namespace velmora
