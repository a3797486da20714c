#pragma once
#include "../services/SqlValues.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

// The lot under the cursor of the PP list, as the take-over reads it.
struct PpLot {
    QString podnik, partie, druh, odruda, nazDru, nazOdru, stupen, nazevOsiva, ico, nazevPodni,
        kodpar, slouPartie;
    double weight = 0; // summed document weight, kg
};

// The lot's field-inspection application number: characters 3 to 7 of PARTIE.
QString applicationNumber(const QString& partie);
// The whole lot code: "25-123-12345" for PARTIE 2512345 of grower 123; PARTIE alone
// for a lot without a grower.
QString wholeLotCode(const PpLot& lot);
// SLOUPARTIE is used as a list of application numbers when it starts with a digit.
bool hasApplicationList(const QString& slouPartie);
// Whole numbers separated by commas, blanks allowed: the only list the update may carry.
bool isValidApplicationList(const QString& slouPartie);

// Appends the lot at the end of the season's sequence (two statements, one command).
QStringList takeOverInsert(const PpLot& lot, const QString& season, const Quote& quote);
// The id the session's last insert gave its row: the lot just taken over.
QString insertedIdStatement();
// Sums the lot's recognised area and estimated yield from its applications.
// Only for a lot with a grower and a valid application list (when it has one).
QStringList takeOverUpdate(const PpLot& lot, const Quote& quote);

} // namespace velmora
