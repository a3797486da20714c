// The main window's change log: the status line while it is off, the deletion's log row,
// and the windows that show the log.
#include "../changelog/TFhistorie.h"
#include "../services/Error.h"
#include "TForm1.h"

#include <QLabel>

namespace velmora {

void TForm1::showChangeLogState(ChangeLogState now) {
    // Everything else works the same; only the log is not kept.
    lblZmeny->setText(changeLogNotice(now));
    lblZmeny->setVisible(now != ChangeLogState::On);
}

void TForm1::recordDeletion(const db::ResultSet& lot, const std::function<void()>& deleteRow) {
    deleteRow();
    m_changes.record({deleted(lot)}); // nothing where the log is off
}

TFhistorie& TForm1::historyWindow() {
    if (const ChangeLogState log = m_changes.state(); log != ChangeLogState::On)
        throw Error(changeLogRefusal(log));
    if (!Fhistorie)
        Fhistorie = new TFhistorie(FDConnection1, lookupDialog(), this);
    return *Fhistorie;
}

void TForm1::HistorieZmen1Click() {
    if (FDQuery1->isEmpty())
        throw Error(QStringLiteral("Registr je prázdný: není partie, jejíž historii ukázat."));
    TFhistorie& window = historyWindow();
    window.showLot(FDQuery1->current(QStringLiteral("id")).integer(),
                   FDQuery1->current(QStringLiteral("PARTIECELA")).text());
}

void TForm1::HistorieDne1Click() { historyWindow().showDay(QDate::currentDate()); }

} // namespace velmora
