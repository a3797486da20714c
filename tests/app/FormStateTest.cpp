/*
 * Tests how the main window keeps its state between runs: the chosen season in velmora.ini and the
 * register grid's column layout in velmora.slo. Each test seeds the database or files, calls
 * start(), acts through the grid or named menu commands, then restarts or closes the window. It
 * then checks the grid, the stored files and the error and information boxes the fixture collects.
 */
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>
#include <widgets/GridColumn.h>

#include <QLabel>

#include <QDir>
#include <QFile>

using namespace velmora;

namespace {

class FormState : public FormFixture {
protected:
    // Closing before the reset lets the window write its state, so the next start() reads what
    // this window stored.
    void restart() {
        form->close();
        form.reset();
        start();
    }
    // Bytes are written as given, so tests can mix line endings and include comment lines.
    void writeLayout(const QByteArray& text) {
        QFile file(work.filePath("velmora.slo"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // Lists visible fields in grid order; hidden columns are skipped, so hiding one drops the
    // designed count of 22 to 21.
    QStringList shownFields() const {
        QStringList fields;
        for (const GridColumn& column : registerGrid(*form)->columns())
            if (column.visible)
                fields << column.field;
        return fields;
    }
};

TEST_F(FormState, SeasonSurvivesARestart) {
    database.addLot(2027, 1, "27-100-00001");
    start();
    seasonSelector(*form)->setValue(2027);
    int reads = 0;
    // The hook is set after the first start, so it counts only the register reads of the restarted
    // window, from before it is shown.
    beforeShow = [&reads](TForm1& window) {
        QObject::connect(registerRows(window), &DataSet::opened, [&reads] { ++reads; });
    };
    restart();
    EXPECT_EQ(reads, 1) << "the restored season's register is read once at start";
    EXPECT_EQ(seasonSelector(*form)->value(), 2027);
    EXPECT_EQ(shownLots(), QStringList{"27-100-00001"});
    EXPECT_TRUE(work.readFile("a.txt").contains(" where ROKS = 2027\r\n"));
}

TEST_F(FormState, StoredSeasonIsClampedAndBadValuesIgnored) {
    // Each pair is a stored text and the expected season: values outside the range are clamped to
    // 2025 or 2030, non-numbers fall back to 2025, whitespace is trimmed, and "2028.0" reads as
    // 2028.
    const std::pair<const char*, int> cases[] = {
        {"2019", 2025}, {"2031", 2030}, {"abc", 2025}, {" 2026\t", 2026}, {"2028.0", 2028}};
    for (const auto& [stored, season] : cases) {
        work.writeProgramFile("velmora.ini",
                              QByteArray("[TForm1]\r\nFormVersion=0\r\nRxSpinEditROKS_Value=") +
                                  stored + "\r\n");
        start();
        EXPECT_EQ(seasonSelector(*form)->value(), season) << stored;
        // Reset without close, so nothing is written back and the next case starts from its own
        // file.
        form.reset();
    }
}

TEST_F(FormState, NegativeFormVersionRestoresNothingAndIsWrittenAsZero) {
    work.writeProgramFile("velmora.ini", "[Jine]\r\nklic=1\r\n[TForm1]\r\nFormVersion=-1\r\n"
                                         "RxSpinEditROKS_Value=2027\r\nDalsi=x\r\n");
    start();
    // A negative FormVersion makes the stored 2027 be ignored, leaving the default 2025.
    EXPECT_EQ(seasonSelector(*form)->value(), 2025);
    form->close();
    const QByteArray stored = work.readProgramFile("velmora.ini");
    EXPECT_EQ(stored, QByteArray("[Jine]\r\nklic=1\r\n[TForm1]\r\nFormVersion=0\r\n"
                                 "RxSpinEditROKS_Value=2025\r\nDalsi=x\r\n"))
        << "other sections and keys stay as they were";
}

TEST_F(FormState, UnwritableSettingsFileIsReportedAndTheWindowStillCloses) {
    QDir(work.programPath()).mkdir("velmora.ini"); // a folder where the file should be
    start();
    form->close();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("velmora.ini")) << boxes.errors[0].toStdString();
}

TEST_F(FormState, StoredLayoutReplacesTheDesignedColumns) {
    database.addLot(2025, 1, "25-100-00001", "LINKA1='L1'");
    // Lines starting with # are skipped and both line endings are accepted; the first field is the
    // column field, the second its width, the last the caption the editor strip shows.
    writeLayout("# three columns\nPARTIECELA;120;auto;left;1;partie\r\n"
                "LINKA1;60;center;center;1;linka\nPOZNAMKA;200;auto;left;1;\n");
    start();
    EXPECT_EQ(shownFields(), (QStringList{"PARTIECELA", "LINKA1", "POZNAMKA"}));
    EXPECT_EQ(registerGrid(*form)->columnWidth(0), 120);
    EXPECT_EQ(cell(0, "LINKA1"), "L1");
    // Column 1 is LINKA1 in the stored layout, so editing must follow the stored order.
    registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(0, 1));
    trigger(*form, "Zmnit1");
    EXPECT_EQ(editorStrip(*form)->vstLabel->text(), "linka")
        << "editing works on the shown columns";
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST_F(FormState, UnreadableLayoutIsReportedAndTheDesignedColumnsStay) {
    // A non-numeric width makes the whole file rejected.
    writeLayout("PARTIECELA;wide;auto;left;1;partie\n");
    start();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("velmora.slo")) << boxes.errors[0].toStdString();
    EXPECT_EQ(shownFields().size(), 22);
}

TEST_F(FormState, ColumnCommandsSaveAndForgetTheLayout) {
    start();
    registerGrid(*form)->setColumnWidth(1, 150);
    registerGrid(*form)->setColumnHidden(3, true);
    trigger(*form, "Ulozitnastavenisloupcu1");
    EXPECT_EQ(boxes.informations.size(), 1);
    restart();
    EXPECT_EQ(registerGrid(*form)->columnWidth(1), 150);
    EXPECT_EQ(shownFields().size(), 21);
    EXPECT_FALSE(shownFields().contains("NAZ_ODRU"));

    // An empty saldo.slo shows that forgetting the layout removes this file too.
    QFile(work.filePath("saldo.slo")).open(QIODevice::WriteOnly);
    trigger(*form, "Smazatnastavenisloupcu1");
    EXPECT_TRUE(QFile::exists(work.filePath("velmora.slo"))) << "deleted only at close";
    restart();
    EXPECT_FALSE(QFile::exists(work.filePath("velmora.slo")));
    EXPECT_FALSE(QFile::exists(work.filePath("saldo.slo")));
    EXPECT_EQ(shownFields().size(), 22);
}

} // namespace

namespace {

TEST_F(FormState, ALayoutThatCannotBeSavedIsNamedAndNothingElseChanges) {
    start();
    // The folder is made after start, so only the save fails.
    QDir(work.path()).mkdir("velmora.slo"); // a folder where the file should be
    trigger(*form, "Ulozitnastavenisloupcu1");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("velmora.slo")) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.informations.isEmpty()) << "no word of success";
    EXPECT_EQ(registerGrid(*form)->columns().size(), 22u);
}

} // namespace
