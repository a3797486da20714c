#pragma once
#include "FormFixture.h"
#include "WaitFor.h"

#include <QLineEdit>
#include <QTest>
#include <QVariant>

// Two workstations on one database, as the plant has them: a colleague's main window
// (workstation K3 unless told otherwise) started first, then ours (DU), each with the
// workstation number, and where given the computer's name, of its own.
class TwoWorkstations : public FormFixture {
protected:
    struct Workstation {
        QString number;
        QString computer; // empty: this machine's name
    };
    void TearDown() override;
    void startBoth(const Workstation& theirStation = {"K3", {}},
                   const Workstation& ourStation = {"DU", {}});
    velmora::TForm1& theirs() { return *colleague.form1; }

    // A cell's editor opened, typed into and saved in a window, as its user does it.
    static void openEditor(velmora::TForm1& window, int row, const char* field);
    // The editor's line that is open in a window; none while the editor is closed.
    static QLineEdit* openLine(velmora::TForm1& window);
    static void typeInto(velmora::TForm1& window, const QString& text);
    static void saveCell(velmora::TForm1& window, int row, const char* field, const QString& value);
    QVariant ourCell(int row, const char* field, int role = Qt::DisplayRole) const;
    // Our window has looked at the log twice since: what was committed before is taken in.
    bool followedTwice();

    velmora::ProgramWindows colleague;

private:
    void startWindow(const Workstation& station, bool ours);
};
