#pragma once
#include "../crates/TfrmBedny.h"
#include "../lookup/TFhledat.h"
#include "TForm1.h"

#include <memory>

namespace velmora {

// The windows that live for the whole run: the main window (which opens the connection),
// the lookup dialog, then the crate sheet, both on that connection; createProgramWindows()
// makes all three at once, the program's start the main window alone. The crate sheet is
// a window of its own; the lookup dialog is the main window's child (one taskbar button,
// above its caller) and goes with it.
struct ProgramWindows {
    std::unique_ptr<TForm1> form1;
    TFhledat* Fhledat = nullptr; // owned by form1
    std::unique_ptr<TfrmBedny> frmBedny;
};

ProgramWindows createProgramWindows();
// The main window alone, as the program starts: it makes the lookup dialog and the crate
// sheet when they are first asked for, and its register shows sooner.
ProgramWindows createMainWindow();

// The application as the program runs it: its name and window font. No display name:
// Qt would append it to every window title ("… — Velmora"), and the titles are fixed.
void setUpApplication();

} // namespace velmora
