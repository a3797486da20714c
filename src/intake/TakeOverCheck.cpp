#include "TakeOverCheck.h"

namespace velmora {

bool TakeOverCheck::settle() {
    if (!m_unsettled)
        return false;
    m_connection.settleLostSession();
    const bool taken =
        m_connection.query(takenOverLotStatement(*m_unsettled, m_connection.quoter()))
            .integer(0, 0) > 0;
    m_unsettled.reset();
    return taken;
}

QString takenOverLotStatement(const SentTakeOver& lot, const Quote& quote) {
    // The number alone could belong to another row: a server that restarted may hand out
    // the number of a rolled-back insert again.
    return QStringLiteral("select count(*) from pp_vu where id = %1 and ROKS = %2 and "
                          "PARTIECELA = %3")
        .arg(QString::number(lot.lotId), quote(lot.season), quote(lot.lotCode));
}

} // namespace velmora
