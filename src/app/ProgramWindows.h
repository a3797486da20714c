#pragma once
#include "../crates/TfrmBedny.h"
#include "../lookup/TFhledat.h"
#include "TForm1.h"

#include <memory>

namespace velmora {

// The windows that live for the whole run, created in the program's order: the main
// window (which opens the connection), the lookup dialog, then the crate sheet, both on
// that connection. They are windows of their own, so any can be destroyed first.
struct ProgramWindows {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TFhledat> Fhledat;
    std::unique_ptr<TfrmBedny> frmBedny;
};

ProgramWindows createProgramWindows();

} // namespace velmora
