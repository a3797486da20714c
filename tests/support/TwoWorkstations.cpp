#include "TwoWorkstations.h"

#include "FormParts.h"

#include <widgets/NumberEdit.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>

using namespace velmora;

void TwoWorkstations::TearDown() {
    colleague.form1.reset();
    colleague.frmBedny.reset();
    FormFixture::TearDown();
}

void TwoWorkstations::startBoth(const Workstation& theirStation, const Workstation& ourStation) {
    startWindow(theirStation, false);
    startWindow(ourStation, true);
}

void TwoWorkstations::startWindow(const Workstation& station, bool ours) {
    // The computer's name as the change log records it is read when the window starts.
    const QByteArray before = qgetenv("COMPUTERNAME");
    const bool wasSet = qEnvironmentVariableIsSet("COMPUTERNAME");
    if (!station.computer.isEmpty())
        qputenv("COMPUTERNAME", station.computer.toUtf8());
    work.writeSettings(database.params(), station.number);
    if (ours) {
        start();
    } else {
        colleague = createProgramWindows();
        colleague.form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(colleague.form1.get()));
    }
    if (wasSet)
        qputenv("COMPUTERNAME", before);
    else
        qunsetenv("COMPUTERNAME");
}

void TwoWorkstations::openEditor(TForm1& window, int row, const char* field) {
    DataGrid& grid = *registerGrid(window);
    const GridColumns columns = grid.columns();
    for (int column = 0; column < int(columns.size()); ++column)
        if (columns[size_t(column)].field == QLatin1String(field))
            grid.setCurrentIndex(grid.model()->index(row, column));
    trigger(window, "Zmnit1");
}

QLineEdit* TwoWorkstations::openLine(TForm1& window) {
    CellEditorStrip& strip = *editorStrip(window);
    for (QLineEdit* line : {static_cast<QLineEdit*>(strip.vstCurrencyEdit2), strip.Edit1})
        if (line->isVisible())
            return line;
    return nullptr;
}

void TwoWorkstations::typeInto(TForm1& window, const QString& text) {
    QLineEdit* line = openLine(window);
    ASSERT_NE(line, nullptr) << "no editor is open";
    line->selectAll();
    typeText(line, text);
}

void TwoWorkstations::saveCell(TForm1& window, int row, const char* field, const QString& value) {
    openEditor(window, row, field);
    typeInto(window, value);
    editorStrip(window)->vstButton3->click();
}

QVariant TwoWorkstations::ourCell(int row, const char* field, int role) const {
    return registerGrid(*form)->model()->index(row, columnOf(field)).data(role);
}

bool TwoWorkstations::followedTwice() {
    QSignalSpy follows(form.get(), &TForm1::changesFollowed);
    return waitFor([&] { return follows.count() >= 2; });
}
