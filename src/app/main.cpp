#include "../services/Desktop.h"
#include "../services/Messages.h"
#include "../widgets/QtDesktop.h"
#include "../widgets/QtMessageBoxes.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

// The program's entry: the main window first; it owns the connection every window uses.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    velmora::setUpApplication();

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window to <file> once the register is "
                       "shown, then quit (for machines without a display)."),
        QStringLiteral("file"));
    options.addOption(screenshot);
    options.process(application);

    velmora::QtMessageBoxes boxes;
    velmora::setMessages(&boxes);
    velmora::QtDesktop desktop;
    velmora::setDesktop(&desktop);

    const velmora::ProgramWindows windows = velmora::createProgramWindows();
    velmora::TForm1& form = *windows.form1;
    form.show();
    if (options.isSet(screenshot)) {
        const QString path = options.value(screenshot);
        QTimer::singleShot(500, &form, [&form, path] {
            form.grab().save(path);
            form.close();
        });
    }
    const int result = QApplication::exec();
    velmora::setDesktop(nullptr);
    velmora::setMessages(nullptr);
    return result;
}
