#pragma once
#include "../services/Desktop.h"

namespace velmora {

// The desktop a user sees: Qt's file dialog and print preview over the active window, and
// programs started detached from this one.
class QtDesktop : public Desktop {
public:
    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter,
                         const QString& suffix) override;
    void printPreview(QPrinter& printer, const QString& name, const QString& title,
                      const Paint& paint) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};

} // namespace velmora
