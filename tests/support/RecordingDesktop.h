#pragma once
#include <services/Desktop.h>

#include <QStringList>

// The desktop for tests: no dialog ever opens. File dialogs answer `saveAnswer` as it is,
// as a dialog that adds no suffix would (empty: cancelled), a print preview prints its pages to the
// PDF file `printTo` (nothing when empty), and a started program is only recorded. Installed for
// its lifetime.
class RecordingDesktop : public velmora::Desktop {
public:
    RecordingDesktop();
    ~RecordingDesktop() override;

    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter,
                         const QString& suffix) override;
    void printPreview(QPrinter& printer, const QString& name, const QString& title,
                      const Paint& paint) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    QString saveAnswer;
    QStringList saveCaptions, saveFilters, saveSuffixes, proposedPaths;
    QString printTo;
    QStringList previewTitles;
    QStringList proposedPdfs; // the PDF file each preview's printer proposed
    bool startSucceeds = true;
    QStringList started; // "program argument…"
    // The bytes of each started program's file, read by its name at the start: what the
    // system would have run.
    QByteArrayList startedContents;
};
