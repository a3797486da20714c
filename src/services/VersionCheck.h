#pragma once
#include "Fetcher.h"

#include <QString>
#include <memory>

namespace velmora {

// Where the published build of the program is and where it is installed.
struct UpdateSite {
    QString location;    // the update folder's address, "…/soubory/" (the "/" is added)
    QString baseName;    // "veverizeve": B.ver the version file, B.exe the setup program
    QString programName; // "velmora.exe", as the version file names the program
    QString programFile; // the installed program file whose time is compared
    QString folder;      // the program folder, ending in a separator: copies and verze.log
    // The update key (UpdatePublicKey): a setup program is kept only with a valid Ed25519
    // signature under it, so without one nothing is ever fetched to be started.
    QString publicKey = {};
    // A setup program is taken over https with its certificate checked; over plain http
    // only when the plant allows it.
    bool allowHttp = false;
    int versionTimeoutSeconds = 60; // the whole fetch of the version file
};

class HeldSetup;

struct VersionAnswer {
    QChar letter;    // 'A' newer build (setup fetched when asked), 'N' none, 'E' setup failed
    QString problem; // why a fetch failed, for the user; empty when nothing went wrong
    bool cancelled = false; // 'E' because the user cancelled the setup program's fetch
    // 'A' with the setup fetched: the checked setup program, held until it is started.
    std::shared_ptr<HeldSetup> setup;
};

// The version file is small: a larger one is refused.
constexpr qint64 maxVersionFileBytes = 64 * 1024;

// The build time on the version file's second line: the text between the program's name
// (any letter case) and ".000" (or the line's end), without surrounding blanks.
QString webBuildTime(const QString& secondLine, const QString& programName);

// Compares the published build with the installed program file and, when it is newer and
// `fetchSetup` is set, fetches the setup program into a private temporary folder and
// holds it: kept only when its signature on the version file's line "ed25519 <base64>"
// checks out under the site's key, and it matches the optional line "sha256 <hex>"; a
// line beginning with either word that is not such gives 'E'. Writes verze.log when a
// version file came. A version file
// that could not be fetched gives 'N', with a problem when the reason is worth telling
// (a certificate, a refused redirect, a time-out, a file too large).
// Throws Error for a version file of fewer than two lines.
VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress = {});

} // namespace velmora
