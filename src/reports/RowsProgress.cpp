#include "RowsProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace velmora {

RowsProgress::RowsProgress(const QString& label, int rows, int steps, QWidget* parent) {
    ++s_running;
    if (rows <= 10000)
        return;
    m_dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Zrušit"), 0, steps, parent);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(300);
}

RowsProgress::~RowsProgress() { --s_running; }

bool RowsProgress::carryOn(int done) {
    if (!m_dialog)
        return true;
    m_dialog->setValue(done);
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}

} // namespace velmora
