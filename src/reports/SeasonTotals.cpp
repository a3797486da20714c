#include "SeasonTotals.h"

#include "../services/SqlValues.h"

namespace velmora {

std::optional<qint64> LotTotals::yieldHundredths() const {
    if (yieldWeight <= 0)
        return std::nullopt;
    // yieldSum / yieldWeight is the yield in ten-thousandths of a percent.
    const __int128 divisor = __int128(yieldWeight) * 100;
    const __int128 half = yieldSum < 0 ? -divisor / 2 : divisor / 2;
    return qint64((yieldSum + half) / divisor);
}

LotTotaller::LotTotaller(const db::ResultSet& rows)
    : m_rows(rows), m_intake(rows.fieldIndex(QStringLiteral("MNOZVU"))),
      m_clean(rows.fieldIndex(QStringLiteral("MNOZCI"))),
      m_finished(rows.fieldIndex(QStringLiteral("UKONCENO"))),
      m_yield(rows.fieldIndex(QStringLiteral("PR"))),
      m_delivered(rows.fieldIndex(QStringLiteral("SUMAPP"))) {}

void LotTotaller::add(int record) {
    const auto amount = [this, record](int column) -> qint64 {
        return column < 0 || m_rows.isNull(record, column)
                   ? 0
                   : tenThousandths(m_rows.raw(record, column));
    };
    ++m_totals.lots;
    m_totals.intake += amount(m_intake);
    m_totals.clean += amount(m_clean);
    if (m_finished < 0 || m_rows.isNull(record, m_finished))
        return;
    ++m_totals.finished;
    const qint64 delivered = amount(m_delivered);
    if (delivered > 0) {
        m_totals.yieldSum += __int128(amount(m_yield)) * delivered;
        m_totals.yieldWeight += delivered;
    }
}

QStringList seasonTotalsStatement(const QString& where) {
    // A lot has a yield when it is finished and something was delivered for it.
    const QString withYield = QStringLiteral("UKONCENO is not null and SUMAPP > 0");
    // Lots without a species (NULL or empty) are one group under a name of their own; the
    // grouping key is never NULL but in the rollup row, which is the total.
    return {QStringLiteral("select if(druh_klic is null, 'celkem', if(druh_klic = '', "
                           "'(bez druhu)', druh_klic)) as NAZ_DRU,"),
            QStringLiteral(" PARTII, UKONCENYCH, MNOZVU, MNOZCI, PR from ("),
            QStringLiteral("select coalesce(NAZ_DRU, '') as druh_klic, count(*) as PARTII,"),
            QStringLiteral(" sum(UKONCENO is not null) as UKONCENYCH,"),
            QStringLiteral(" sum(MNOZVU) as MNOZVU, sum(MNOZCI) as MNOZCI,"),
            QStringLiteral(" round(sum(if(%1, PR*SUMAPP, 0)) / nullif(sum(if(%1, SUMAPP, 0)), 0), "
                           "2) as PR")
                .arg(withYield),
            QStringLiteral(" from pp_vu"),
            where,
            QStringLiteral(" group by coalesce(pp_vu.NAZ_DRU, '') with rollup) souhrn"),
            QStringLiteral(" order by druh_klic is null, druh_klic")};
}

} // namespace velmora
