#pragma once
#include <QSize>

class QWidget;

namespace velmora {

// The program's window font: the designed widths were made for Tahoma 8 pt, so the
// closest face the workstation has is taken (Tahoma, else Liberation Sans with Arial's
// metrics, else DejaVu Sans Condensed), at 8 pt. Call once after the application starts.
void useWindowFont();

// Gives a window its designed size, but never more than the screen's available area.
void resizeWithinScreen(QWidget* window, QSize designed);

} // namespace velmora
