// The main window's "Kontrola nové verze": the check, the setup program's start, the end.
#include "../services/Desktop.h"
#include "../services/Messages.h"
#include "../services/SetupStart.h"
#include "../services/VersionCheck.h"
#include "../services/XProcs.h"
#include "../widgets/WaitCursor.h"
#include "TForm1.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>

namespace velmora {

void TForm1::Kontrolanovverze1Click() {
    QApplication::processEvents(); // the menu closes before the check blocks the window
    const QString folder = fileProgramPath();
    UpdateSite site{updateUrl, QStringLiteral("veverizeve"), QStringLiteral("velmora.exe"),
                    installedProgramFile, folder};
    site.publicKey = updatePublicKey;
    site.allowHttp = updateAllowHttp;
    site.versionTimeoutSeconds = updateTimeout;
    // The setup program can be large: its fetch shows how far it got and can be cancelled.
    QProgressDialog progress(QStringLiteral("Stahuji novou verzi programu…"),
                             QStringLiteral("Zrušit"), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const Fetcher::Progress showProgress = [&progress](qint64 received, qint64 total) {
        progress.setMaximum(total > 0 ? int(total / 1024) : 0);
        progress.setValue(int(received / 1024));
        progress.setLabelText(
            QStringLiteral("Stahuji novou verzi programu… %1 kB").arg(received / 1024));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    VersionAnswer answer;
    {
        const WaitCursor wait;
        answer = zjistinv(*fetcher, site, true, showProgress);
    }
    progress.reset();

    if (answer.letter == u'A') {
        messages().information(QStringLiteral("Nyní bude aktualizován program Velmora. ") + u'\r' +
                               QStringLiteral("Bude proveden restart programu!"));
        QApplication::processEvents();
        // The setup program installs the new build into this folder and starts it again. It
        // starts from the held file that was checked, which nothing can change meanwhile.
        if (!desktop().startProgram(
                answer.setup->startPath(),
                {QStringLiteral("/DIR=\"") + QDir::toNativeSeparators(folder) + u'"'})) {
            messages().error(QStringLiteral("Instalační program ") +
                             QDir::toNativeSeparators(answer.setup->fetchedPath()) +
                             QStringLiteral(" se nepodařilo spustit; program zůstává, jak je."));
            return;
        }
        close(); // stores the form state; the last window closed ends the program
    } else if (answer.cancelled) {
        messages().information(QStringLiteral("Stahování nové verze bylo zrušeno; program "
                                              "zůstává, jak je."));
    } else if (answer.letter == u'E') {
        messages().error(QStringLiteral("Chyba připojení. ") +
                         (answer.problem.isEmpty() ? QString() : u'\n' + answer.problem));
    } else if (!answer.problem.isEmpty()) {
        messages().error(answer.problem);
    } else {
        messages().information(QStringLiteral("Není nová verze.  "));
    }
}

} // namespace velmora
