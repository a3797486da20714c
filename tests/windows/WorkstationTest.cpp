#include "support/CzechLocale.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

using namespace velmora;

namespace {

// A day at a Windows workstation, as the plant's users have it: the program starts and
// logs the start with the workstation's Windows names and the program file's version, a
// figure is saved with its change-log row, and the register goes to a CSV file and a
// workbook. The files are left in VELMORA_WINDOWS_EXPORTS for LibreOffice on the build
// machine (scripts/windows-check.sh): the writer never checks its own workbook.
class WindowsWorkstation : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        // Windows reads a variable set here in its ANSI code page.
        qputenv("USERNAME", QStringLiteral("anna.nováková").toLocal8Bit());
        qputenv("COMPUTERNAME", "CISTIRNA-2");
        FormFixture::SetUp();
        id = database.addLot(2025, 1, QStringLiteral("25-100-00001"),
                             "MNOZVU=18000, SUMAPP=20000, UZN_PLOCH=10, PR=0, VYNOS=0, "
                             "UKONCENO='2025-09-15'");
        database.addLot(2025, 2, QStringLiteral("25-100-00002"), "MNOZVU=1234.5");
    }
    QString exportPath(const QString& name) const {
        const QString folder = qEnvironmentVariable("VELMORA_WINDOWS_EXPORTS");
        return folder.isEmpty() ? work.filePath(name) : QDir(folder).filePath(name);
    }
    int id = 0;
};

TEST_F(WindowsWorkstation, StartsSavesAFigureWithItsLogRowAndExports) {
    start();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select concat_ws('|', computeruser, computername, mverze) "
                             "from historiem"),
              QString::fromUtf8("anna.nováková|CISTIRNA-2|7.6.5.4"))
        << "the Windows names and the version resource of the test program";
    EXPECT_EQ(shownLots(), QStringList({"25-100-00001", "25-100-00002"}));

    // MNOZCI 15000: PR = 100*15000/20000 = 75, VYNOS = 15000/10 = 1500.
    change(0, "MNOZCI");
    type(QStringLiteral("15000"));
    editorStrip(*form)->vstButton3->click();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value(QStringLiteral("select concat_ws(' ', MNOZCI, PR, VYNOS) from "
                                            "pp_vu where id = %1")
                                 .arg(id)),
              "15000.00 75.00 1500.00");
    EXPECT_EQ(database.value("select group_concat(concat_ws('|', sloupec, stara, nova, "
                             "uzivatel) order by id) from pp_vu_zmeny"),
              QString::fromUtf8("MNOZCI|0.00|15000.00|anna.nováková,PR|0.00|75.00|anna.nováková,"
                                "VYNOS|0.00|1500.00|anna.nováková"));
    EXPECT_EQ(cell(0, "PR"), "75");

    desktop.saveAnswer = exportPath(QStringLiteral("register.csv"));
    QFile::remove(desktop.saveAnswer);
    trigger(*form, "ExportdoCSV1");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    QFile csv(desktop.saveAnswer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << desktop.saveAnswer.toStdString();
    const QByteArray text = csv.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF")) << "a byte-order mark for a Czech Excel";
    EXPECT_TRUE(text.contains(";25-100-00001;")) << text.constData();
    EXPECT_TRUE(text.contains(";25-100-00002;")) << text.constData();

    // The workbook's numbers in the format's own form, also where the C library writes
    // Czech ones (1234.5 of the second lot is read back by LibreOffice).
    const CzechCNumbers czechNumbers;
    ASSERT_EQ(CzechCNumbers::half(), "0,5") << "printf must write Czech numbers here";
    desktop.saveAnswer = exportPath(QStringLiteral("register.xlsx"));
    QFile::remove(desktop.saveAnswer);
    trigger(*form, "ExportdoExcelu1");
    EXPECT_EQ(CzechCNumbers::half(), "0,5") << "the program's locale is back";
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    // Again over the file now there: Windows renames nothing onto an existing file.
    trigger(*form, "ExportdoExcelu1");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(QDir(QFileInfo(desktop.saveAnswer).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"register.csv", "register.xlsx"}))
        << "no temporary file is left";
}

} // namespace
