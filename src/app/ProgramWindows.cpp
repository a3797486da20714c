#include "ProgramWindows.h"

#include "../widgets/WindowLook.h"

#include <QApplication>

namespace velmora {

ProgramWindows createProgramWindows() {
    ProgramWindows windows;
    windows.form1 = std::make_unique<TForm1>();
    // A child of the main window: one taskbar button, above its caller, centred on it.
    windows.Fhledat = new TFhledat(windows.form1->connection(), windows.form1.get());
    windows.form1->setLookupDialog(windows.Fhledat);
    windows.frmBedny = std::make_unique<TfrmBedny>(windows.form1->connection());
    windows.form1->setCrateSheet(windows.frmBedny.get());
    return windows;
}

ProgramWindows createMainWindow() {
    ProgramWindows windows;
    windows.form1 = std::make_unique<TForm1>();
    return windows;
}

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    useWindowFont();
}

} // namespace velmora
