/*
 * Runs a modal Qt print preview that hands each page-painting request to the caller's paint.
 */
#include "PrintPreview.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace velmora {

void showPrintPreview(QPrinter& printer, const QString& name, const QString& title,
                      const Desktop::Paint& paint) {
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    // paint is captured by reference; exec blocks, so it outlives the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

} // namespace velmora
