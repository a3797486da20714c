#include "support/FileSizeLimit.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/SpreadsheetReader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

using namespace velmora;

namespace {

// Where an export lands and what it may replace, alike for both exports.
class ExportFile : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        database.addLot(2025, 1, "25-100-00001");
        start();
    }
    void exportAs(const char* action, const QString& answer) {
        desktop.saveAnswer = work.filePath(answer);
        trigger(*form, action);
    }
};

struct ExportKind {
    const char* action;
    const char* extension;
};
const ExportKind exportKinds[] = {{"ExportdoCSV1", "csv"}, {"ExportdoExcelu1", "xlsx"}};

// A name completed with its extension after the dialog is asked about before it replaces
// a file; a dot in the name is not an extension.
TEST_F(ExportFile, ACompletedNameIsAskedAboutBeforeAFileIsReplaced) {
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.action);
        const QString existing = QStringLiteral("export.") + kind.extension;
        work.writeFile(existing, "older");
        boxes.questions.clear();

        boxes.answers = {false};
        exportAs(kind.action, "export");
        ASSERT_EQ(boxes.questions.size(), 1);
        EXPECT_TRUE(boxes.questions[0].contains(existing)) << boxes.questions[0].toStdString();
        EXPECT_EQ(work.readFile(existing), "older") << "not replaced after No";

        boxes.answers = {true};
        exportAs(kind.action, "export");
        EXPECT_NE(work.readFile(existing), "older") << "replaced after Yes";
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        EXPECT_EQ(desktop.saveSuffixes.last(), kind.extension) << "the dialog completes too";

        // Named in full, the file dialog has asked already.
        boxes.questions.clear();
        exportAs(kind.action, existing);
        EXPECT_TRUE(boxes.questions.isEmpty());

        const QString dated = QStringLiteral("sezóna 15.9.2025");
        exportAs(kind.action, dated);
        EXPECT_TRUE(QFile::exists(work.filePath(dated + u'.' + kind.extension)));
        EXPECT_FALSE(QFile::exists(work.filePath(dated)));
        EXPECT_TRUE(boxes.questions.isEmpty()) << "a new file needs no question";
    }
}

// A write-protected file stays as it is, for an administrator too (the suite runs as root,
// whom the system lets write anything).
TEST_F(ExportFile, AWriteProtectedFileIsRefusedAndKept) {
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.action);
        boxes.errors.clear();
        const QString name = QStringLiteral("chraneny.") + kind.extension;
        work.writeFile(name, "older");
        QFile::setPermissions(work.filePath(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                       QFileDevice::ReadOther);
        exportAs(kind.action, name);
        ASSERT_EQ(boxes.errors.size(), 1);
        EXPECT_TRUE(boxes.errors[0].contains(name)) << boxes.errors[0].toStdString();
        EXPECT_TRUE(boxes.errors[0].contains("chráněn proti zápisu"))
            << boxes.errors[0].toStdString();
        EXPECT_EQ(work.readFile(name), "older");
        EXPECT_EQ(QDir(work.path()).entryList({"." + name + "*"}, QDir::Files | QDir::Hidden),
                  QStringList())
            << "no temporary file is left";
    }
}

// A name in the export's folder that someone made a link to another file of the user's:
// the export refuses it and the file pointed at stays as it was.
TEST_F(ExportFile, AnExportIsNotWrittenThroughALink) {
    const QString victim = work.filePath("jinde.txt");
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.action);
        boxes.errors.clear();
        work.writeFile("jinde.txt", "the user's own");
        const QString name = QStringLiteral("odkaz.") + kind.extension;
        ASSERT_TRUE(QFile::link(victim, work.filePath(name)));
        boxes.answers = {true, true};
        exportAs(kind.action, name);
        ASSERT_EQ(boxes.errors.size(), 1);
        EXPECT_TRUE(boxes.errors[0].contains("symbolický odkaz")) << boxes.errors[0].toStdString();
        EXPECT_EQ(work.readFile("jinde.txt"), "the user's own");
        EXPECT_TRUE(QFileInfo(work.filePath(name)).isSymLink());
    }
}

// The filter's text becomes the workbook's subject; a control character from a filtered
// cell must not make its properties unreadable XML.
TEST_F(ExportFile, ControlCharactersNeverReachTheWorkbooksProperties) {
    database.execute("update pp_vu set NAZEVPODNI = concat('ZD', char(1), 'Hu', char(11), "
                     "'lín', char(31)) where PARTIECELA = '25-100-00001'");
    form->udelejSQL();
    select(0, "NAZEVPODNI");
    trigger(*form, "Nf1");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    ASSERT_TRUE(form->listState().textFiltr.contains(QChar(1)));
    exportAs("ExportdoExcelu1", "filtr.xlsx");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();

    for (const char* part : {"docProps/core.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}) {
        QXmlStreamReader xml(xlsxPart(work.filePath("filtr.xlsx"), part));
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << part << ": " << xml.errorString().toStdString();
    }
    const Spreadsheet book = readWithLibreOffice(work.filePath("filtr.xlsx"));
    EXPECT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_TRUE(book.subject.contains(QStringLiteral("ZD Hu lín"))) << book.subject.toStdString();
}

// A disk that fills up during the export (a file size limit here, which fails a write
// past it as a full disk does) fails it with a word naming the file, and the file written
// before stays whole.
TEST_F(ExportFile, AFullDiskFailsTheExportAndKeepsTheOldFile) {
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.action);
        boxes.errors.clear();
        const QString name = QStringLiteral("plny.") + kind.extension;
        work.writeFile(name, "older");
        {
            const FileSizeLimit fullDisk(64);
            exportAs(kind.action, name);
        }
        ASSERT_EQ(boxes.errors.size(), 1) << "no word of success";
        EXPECT_TRUE(boxes.errors[0].contains(name)) << boxes.errors[0].toStdString();
        EXPECT_EQ(work.readFile(name), "older");
    }
}

} // namespace
