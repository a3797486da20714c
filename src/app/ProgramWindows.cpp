#include "ProgramWindows.h"

namespace velmora {

ProgramWindows createProgramWindows() {
    ProgramWindows windows;
    windows.form1 = std::make_unique<TForm1>();
    windows.Fhledat = std::make_unique<TFhledat>(windows.form1->FDConnection1);
    windows.form1->setLookupDialog(windows.Fhledat.get());
    windows.frmBedny = std::make_unique<TfrmBedny>(windows.form1->FDConnection1);
    windows.form1->frmBedny = windows.frmBedny.get();
    return windows;
}

} // namespace velmora
