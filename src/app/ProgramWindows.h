#pragma once
#include "../crates/TfrmBedny.h"
#include "../lookup/TFhledat.h"
#include "TForm1.h"

#include <memory>

namespace velmora {

// The windows that live for the whole run, created in the program's order: the main
// window (which opens the connection), the lookup dialog, then the crate sheet, both on
// that connection. The crate sheet is a window of its own; the lookup dialog is the main
// window's child (one taskbar button, above its caller) and goes with it.
struct ProgramWindows {
    std::unique_ptr<TForm1> form1;
    TFhledat* Fhledat = nullptr; // owned by form1
    std::unique_ptr<TfrmBedny> frmBedny;
};

ProgramWindows createProgramWindows();

// The application as the program runs it: its name and window font. No display name:
// Qt would append it to every window title ("… — Velmora"), and the titles are fixed.
void setUpApplication();

} // namespace velmora
