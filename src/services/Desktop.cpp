#include "Desktop.h"

#include <cstdio>

namespace velmora {
namespace {

// A program without a window toolkit (a test that installs nothing) never waits on a
// dialog and never starts anything; it says on standard error what it refused.
class NoDesktop : public Desktop {
public:
    QString saveFileName(const QString& caption, const QString&, const QString&,
                         const QString&) override {
        print("File dialog", caption);
        return {};
    }
    void printPreview(QPrinter&, const QString&, const QString& title, const Paint&) override {
        print("Print preview", title);
    }
    bool startProgram(const QString& program, const QStringList&) override {
        print("Start", program);
        return false;
    }

private:
    static void print(const char* kind, const QString& text) {
        std::fprintf(stderr, "%s not shown: %s\n", kind, text.toLocal8Bit().constData());
    }
};

NoDesktop noDesktop;
Desktop* current = &noDesktop;

} // namespace

Desktop& desktop() { return *current; }

void setDesktop(Desktop* desktop) { current = desktop ? desktop : &noDesktop; }

} // namespace velmora
