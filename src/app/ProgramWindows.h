#pragma once
#include "../crates/TfrmBedny.h"
#include "TForm1.h"

#include <memory>

namespace velmora {

// The windows that live for the whole run, created in the program's order: the main
// window (which opens the connection), then the crate sheet on that connection.
// The sheet is a window of its own, so either can be destroyed first.
struct ProgramWindows {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TfrmBedny> frmBedny;
};

ProgramWindows createProgramWindows();

} // namespace velmora
