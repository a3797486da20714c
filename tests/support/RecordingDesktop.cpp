#include "RecordingDesktop.h"

#include <QFile>
#include <QPrinter>

RecordingDesktop::RecordingDesktop() { velmora::setDesktop(this); }

RecordingDesktop::~RecordingDesktop() { velmora::setDesktop(nullptr); }

QString RecordingDesktop::saveFileName(const QString& caption, const QString& proposed,
                                       const QString& filter, const QString& suffix) {
    saveCaptions << caption;
    saveFilters << filter;
    saveSuffixes << suffix;
    proposedPaths << proposed;
    return saveAnswer;
}

void RecordingDesktop::printPreview(QPrinter& printer, const QString&, const QString& title,
                                    const Paint& paint) {
    previewTitles << title;
    proposedPdfs << printer.outputFileName();
    if (printTo.isEmpty())
        return;
    // What "Print to File (PDF)" in the preview's print dialog does.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printTo);
    paint(printer);
}

bool RecordingDesktop::startProgram(const QString& program, const QStringList& arguments) {
    started << (arguments.isEmpty() ? program : program + u' ' + arguments.join(u' '));
    QFile file(program);
    startedContents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    return startSucceeds;
}
