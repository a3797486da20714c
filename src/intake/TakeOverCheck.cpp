#include "TakeOverCheck.h"

#include "../db/SequenceTurn.h"
#include "../services/Error.h"
#include "../services/IniFile.h"

namespace velmora {
namespace {
const QString section = QStringLiteral("NepotvrzenePrevzeti");
} // namespace

void TakeOverCheck::keepIn(const QString& path) {
    m_path = path;
    const IniFile file(path);
    const qint64 lotId = file.read(section, QStringLiteral("Id"), QString()).toLongLong();
    m_kept = lotId > 0;
    if (m_kept)
        m_unsettled = SentTakeOver{lotId, file.read(section, QStringLiteral("Sezona"), QString()),
                                   file.read(section, QStringLiteral("Partie"), QString())};
}

void TakeOverCheck::answerLost() {
    store();
    m_kept = !m_path.isEmpty();
}

// A take-over whose answer came costs no write of the file.
void TakeOverCheck::forget() {
    m_unsettled.reset();
    if (m_kept)
        store();
    m_kept = false;
}

void TakeOverCheck::store() const {
    if (m_path.isEmpty())
        return;
    const bool kept = bool(m_unsettled);
    try {
        IniFile(m_path).write(
            section,
            {{QStringLiteral("Id"), kept ? QString::number(m_unsettled->lotId) : QString()},
             {QStringLiteral("Sezona"), kept ? m_unsettled->season : QString()},
             {QStringLiteral("Partie"), kept ? m_unsettled->lotCode : QString()}});
    } catch (const Error&) {
        // A settings file that cannot be written keeps no take-over from going ahead; the
        // check still holds it for this run.
    }
}

bool TakeOverCheck::settle() {
    if (!m_unsettled)
        return false;
    m_connection.settleLostSession();
    // After a failover the node asked may not have applied the lost commit yet.
    const QString lookUp = takenOverLotStatement(*m_unsettled, m_connection.quoter());
    const bool taken =
        m_connection.query(db::onCluster(m_connection) ? db::withClusterSync(lookUp) : lookUp)
            .integer(0, 0) > 0;
    forget();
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
