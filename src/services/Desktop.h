#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

namespace velmora {

// What the program asks of the desktop beyond message boxes: a file to save to, a print
// preview and starting another program. Windows go through this interface, so that they
// never open a system dialog themselves and tests can answer from a script.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The file the user chooses to save to, starting from `proposed`, or empty when the
    // user cancels. `filter` is a file dialog's filter ("Soubory CSV (*.csv)"); the dialog
    // adds `suffix` ("csv") to a name typed without one, before it asks about replacing.
    virtual QString saveFileName(const QString& caption, const QString& proposed,
                                 const QString& filter, const QString& suffix) = 0;
    // Shows pages in a print preview, from which the user prints them or saves a PDF.
    // `paint` draws them on the printer the user ends up with; `name` names the dialog for
    // test automation.
    using Paint = std::function<void(QPrinter& printer)>;
    virtual void printPreview(QPrinter& printer, const QString& name, const QString& title,
                              const Paint& paint) = 0;
    // Starts another program beside this one; false when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

// The desktop in use; until a window toolkit installs its own, no dialog opens (a file
// dialog is cancelled, a preview shows nothing) and no program is started.
Desktop& desktop();
// Installs a desktop (not owned); nullptr returns to the one without dialogs.
void setDesktop(Desktop* desktop);

} // namespace velmora
