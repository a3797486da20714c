#include "QtDesktop.h"

#include "../services/SetupStart.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>

namespace velmora {

QString QtDesktop::saveFileName(const QString& caption, const QString& proposed,
                                const QString& filter, const QString& suffix) {
    QFileDialog dialog(QApplication::activeWindow(), caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added before the dialog asks about replacing, so "export" finds "export.xlsx".
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void QtDesktop::printPreview(QPrinter& printer, const QString& name, const QString& title,
                             const Paint& paint) {
    m_preview(printer, name, title, paint);
}

bool QtDesktop::startProgram(const QString& program, const QStringList& arguments) {
#ifdef _WIN32
    // A Windows program parses its command line itself: the arguments reach it as they
    // are written (/DIR="C:\Tarkon\Velmora\"), not requoted.
    return startProgramAlone(program, arguments.join(u' '));
#else
    return QProcess::startDetached(program, arguments);
#endif
}

} // namespace velmora
