#include "../reports/ReportModule.h"
#include "../services/Desktop.h"
#include "../services/Error.h"
#include "../services/MemoryReuse.h"
#include "../services/Messages.h"
#include "../services/SafeFile.h"
#include "../services/UpdateSignature.h"
#include "../widgets/QtDesktop.h"
#include "../widgets/QtMessageBoxes.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A Windows program without a console window writes nowhere. Started from a command
// prompt (the installation's check, the start benchmark), it writes to that prompt's
// console; started from the Start menu it has none, and writes nothing.
void writeToParentConsole() {
#ifdef _WIN32
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

// For the start benchmark: once the register's grid has painted rows, says how long the
// program took to get there and ends it.
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(velmora::DataGrid& grid, const QElapsedTimer& since)
        : QObject(&grid), m_grid(grid), m_since(since) {
        grid.viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && m_grid.model()->rowCount() > 0) {
            m_done = true;
            // Printed once the paint is done: the rows are on the screen then.
            QTimer::singleShot(0, this, [this] {
                std::printf("ready %lld ms\n", static_cast<long long>(m_since.elapsed()));
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    velmora::DataGrid& m_grid;
    const QElapsedTimer& m_since;
    bool m_done = false;
};

// Loads the report module and says whether it works. No display is needed: an installer
// may run it over ssh.
int checkInstallation(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    QString answer;
    try {
        answer = velmora::reportModule().selfCheck();
    } catch (const velmora::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("installation complete (%s)\n", answer.toUtf8().constData());
    return 0;
}

// The release's signing, for whoever publishes an update: "--sign-update KEY SETUP" prints
// the version file's signature line, "--update-public-key KEY" the key for UpdatePublicKey.
// Neither needs a window or the database.
int signingCommand(int argc, char* argv[], int at) {
    const QCoreApplication application(argc, argv);
    const bool sign = qstrcmp(argv[at], "--sign-update") == 0;
    if (argc - at - 1 != (sign ? 2 : 1)) {
        std::fprintf(stderr, "%s\n",
                     sign ? "Použití: velmora --sign-update SOUKROMY_KLIC.pem INSTALACNI_PROGRAM"
                          : "Použití: velmora --update-public-key SOUKROMY_KLIC.pem");
        return 2;
    }
    try {
        const QString key = QString::fromLocal8Bit(argv[at + 1]);
        const QByteArray line =
            sign ? velmora::signUpdateFile(key, QString::fromLocal8Bit(argv[at + 2]))
                 : velmora::updatePublicKeyOf(key);
        std::printf("%s\n", line.constData());
    } catch (const velmora::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

// The program's entry: the main window first; it owns the connection every window uses.
int main(int argc, char* argv[]) {
    velmora::rememberFileCreationMask(); // before any thread
    QElapsedTimer started;
    started.start();
    writeToParentConsole();
    velmora::keepFreedMemoryForReuse();
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--check-installation") == 0)
            return checkInstallation(argc, argv);
        else if (qstrcmp(argv[i], "--sign-update") == 0 ||
                 qstrcmp(argv[i], "--update-public-key") == 0)
            return signingCommand(argc, argv, i);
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
    const QCommandLineOption measureStart(
        QStringLiteral("measure-start"),
        QStringLiteral("Print the milliseconds from the start to the register's first paint "
                       "with rows, then quit (for the start benchmark)."));
    options.addOption(measureStart);
    const QCommandLineOption installationCheck(
        QStringLiteral("check-installation"),
        QStringLiteral("Load the program's report module, say whether it works, then quit "
                       "(for installers)."));
    options.addOption(installationCheck);
    // Handled above, before the application; named here for --help.
    options.addOption({QStringLiteral("sign-update"),
                       QStringLiteral("Print the version file's line \"ed25519 <signature>\" "
                                      "that signs <setup> with the Ed25519 private key in "
                                      "<key> (OpenSSL's PEM), then quit."),
                       QStringLiteral("key> <setup")});
    options.addOption({QStringLiteral("update-public-key"),
                       QStringLiteral("Print the public key of the private key in <key> for "
                                      "UpdatePublicKey, then quit."),
                       QStringLiteral("key")});
    options.process(application);

    velmora::QtMessageBoxes boxes;
    velmora::setMessages(&boxes);
    velmora::QtDesktop desktop([](QPrinter& printer, const QString& name, const QString& title,
                                  const velmora::Desktop::Paint& paint) {
        velmora::reportModule().printPreview(printer, name, title, paint);
    });
    velmora::setDesktop(&desktop);

    const velmora::ProgramWindows windows = velmora::createMainWindow();
    velmora::TForm1& form = *windows.form1;
    if (options.isSet(measureStart))
        new FirstPaintProbe(form.listGrid(), started);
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
