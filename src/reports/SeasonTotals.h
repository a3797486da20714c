#pragma once
#include "../db/ResultSet.h"

#include <QStringList>
#include <optional>

// What a season (or a filtered part of it) amounts to: lots, finished lots, weights and
// yield. The yield of a set of lots is the average of the finished lots' PR weighted by
// their SUMAPP, the delivered quantity PR is computed from: the share of clean seed in
// all that was delivered. Lots in progress, and finished lots without a delivered
// quantity, have no yield yet and do not count in it.
namespace velmora {

struct LotTotals {
    qint64 lots = 0;
    qint64 finished = 0;
    qint64 intake = 0; // MNOZVU, in ten-thousandths of a kg
    qint64 clean = 0;  // MNOZCI, in ten-thousandths of a kg
    // The weighted yield in hundredths of a percent, rounded half away from zero as the
    // server rounds; none when no lot has a yield.
    std::optional<qint64> yieldHundredths() const;

    __int128 yieldSum = 0;  // PR * SUMAPP, both in ten-thousandths
    qint64 yieldWeight = 0; // SUMAPP of the lots with a yield, in ten-thousandths
};

// Adds up the register's rows one by one, as the list holds them.
class LotTotaller {
public:
    explicit LotTotaller(const db::ResultSet& rows);
    void add(int record);
    const LotTotals& totals() const { return m_totals; }

private:
    const db::ResultSet& m_rows;
    int m_intake, m_clean, m_finished, m_yield, m_delivered;
    LotTotals m_totals;
};

// The season's totals per species (NAZ_DRU) for a WHERE clause of the register, in one
// grouped statement, the species in the server's order (lots without one, NULL or
// empty alike, as "(bez druhu)") and a last row "celkem" for all of them. Columns:
// NAZ_DRU, PARTII, UKONCENYCH, MNOZVU, MNOZCI, PR (NULL where no lot has a yield).
QStringList seasonTotalsStatement(const QString& where);

} // namespace velmora
