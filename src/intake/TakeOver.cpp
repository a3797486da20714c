#include "TakeOver.h"

#include "../services/SqlValues.h"
#include "../services/XProcs.h"

#include <QRegularExpression>

namespace velmora {

QString applicationNumber(const QString& partie) { return partie.mid(2, 5); }

QString wholeLotCode(const PpLot& lot) {
    if (lot.podnik.isEmpty())
        return lot.partie;
    return strLeft(lot.partie, 2) + u'-' + lot.podnik + u'-' + applicationNumber(lot.partie);
}

bool hasApplicationList(const QString& slouPartie) {
    return !slouPartie.isEmpty() && slouPartie.at(0).isDigit() && slouPartie.at(0).unicode() < 128;
}

bool isValidApplicationList(const QString& slouPartie) {
    static const QRegularExpression list(QStringLiteral("^\\s*[0-9]+(\\s*,\\s*[0-9]+)*\\s*$"));
    return list.match(slouPartie).hasMatch();
}

QStringList takeOverInsert(const PpLot& lot, const QString& season, const Quote& quote) {
    QStringList lines{
        QStringLiteral("SELECT IFNULL(max(poradi),0) INTO @pora from pp_vu where roks=") +
            quote(season) + u';',
        QStringLiteral("INSERT into pp_vu SET ROKS=") + quote(season),
        QStringLiteral(" ,PORADI=@pora+1"),
        QStringLiteral(" ,PODNIK=") + quote(lot.podnik),
        QStringLiteral(" ,PARTIE=") + quote(lot.partie),
        QStringLiteral(" ,DRUH=") + quote(lot.druh),
        QStringLiteral(" ,ODRUDA=") + quote(lot.odruda),
        QStringLiteral(" ,NAZ_DRU=") + quote(lot.nazDru),
        QStringLiteral(" ,NAZ_ODRU=") + quote(lot.nazOdru),
        QStringLiteral(" ,STUPEN=") + quote(lot.stupen),
        QStringLiteral(" ,NAZEVOSIVA=") + quote(lot.nazevOsiva),
        QStringLiteral(" ,ICO=") + quote(lot.ico),
        QStringLiteral(" ,NAZEVPODNI=") + quote(lot.nazevPodni),
        QStringLiteral(" ,KODPAR=") + quote(lot.kodpar)};
    if (!lot.podnik.isEmpty())
        lines << QStringLiteral(" ,CISLO_PRIH=") + quote(applicationNumber(lot.partie));
    lines << QStringLiteral(" ,PARTIECELA=") + quote(wholeLotCode(lot))
          // The literal 0 in front is the shared database's habit: 075.5 reads as 75.5.
          << QStringLiteral(" ,SUMAPP = 0") + sqlNumber(lot.weight, 4);
    return lines;
}

QString insertedIdStatement() { return QStringLiteral("select last_insert_id()"); }

QStringList takeOverUpdate(const PpLot& lot, const Quote& quote) {
    const QString applications =
        hasApplicationList(lot.slouPartie)
            ? QStringLiteral("WHERE CISLO_PRIH IN (") + lot.slouPartie + u')'
            : QStringLiteral("WHERE CISLO_PRIH=") + quote(applicationNumber(lot.partie));
    const QString condition = applications + QStringLiteral(" AND rok=") +
                              quote(QStringLiteral("20") + strLeft(lot.partie, 2)) +
                              QStringLiteral(" AND PODNIK=") + quote(lot.podnik) + u')';
    return {
        QStringLiteral("UPDATE pp_vu SET "),
        QStringLiteral(" UZN_PLOCH= (SELECT IFNULL(sum(UZN_PLOCH),0) FROM prihpre\t") + condition,
        QStringLiteral(" ,ODHAD_VYN= (SELECT IFNULL(sum(ODHAD_VYN),0) FROM prihpre\t") + condition,
        QStringLiteral(" WHERE PARTIECELA=") + quote(wholeLotCode(lot))};
}

} // namespace velmora
