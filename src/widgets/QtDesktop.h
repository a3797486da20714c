#pragma once
#include "../services/Desktop.h"

#include <functional>

namespace velmora {

// The desktop a user sees: Qt's file dialog and print preview over the active window, and
// programs started detached from this one.
class QtDesktop : public Desktop {
public:
    // Qt's print preview lives in the program's report module: `preview` shows it.
    using Preview = std::function<void(QPrinter&, const QString&, const QString&, const Paint&)>;
    explicit QtDesktop(Preview preview) : m_preview(std::move(preview)) {}

    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter,
                         const QString& suffix) override;
    void printPreview(QPrinter& printer, const QString& name, const QString& title,
                      const Paint& paint) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

private:
    Preview m_preview;
};

} // namespace velmora
