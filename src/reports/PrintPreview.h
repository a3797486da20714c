#pragma once
#include "../services/Desktop.h"

namespace velmora {

// Qt's print preview over the active window, named `name` and titled `title`; `paint`
// paints the pages on the printer as the dialog asks.
void showPrintPreview(QPrinter& printer, const QString& name, const QString& title,
                      const Desktop::Paint& paint);

} // namespace velmora
