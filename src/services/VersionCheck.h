#pragma once
#include "Fetcher.h"

#include <QString>

namespace velmora {

// Where the published build of the program is and where it is installed.
struct UpdateSite {
    QString location;    // the update folder's address, "…/soubory/" (the "/" is added)
    QString baseName;    // "veverizeve": B.ver the version file, B.exe the setup program
    QString programName; // "velmora.exe", as the version file names the program
    QString programFile; // the installed program file whose time is compared
    QString folder;      // the program folder, ending in a separator: copies and verze.log
    // A setup program is taken over https with its certificate checked; over plain http
    // only when the plant allows it, and then only with a matching published checksum.
    bool allowHttp = false;
    int versionTimeoutSeconds = 60; // the whole fetch of the version file
};

struct VersionAnswer {
    QChar letter;    // 'A' newer build (setup fetched when asked), 'N' none, 'E' setup failed
    QString problem; // why a fetch failed, for the user; empty when nothing went wrong
    bool cancelled = false; // 'E' because the user cancelled the setup program's fetch
    QByteArray setupSha256; // 'A' with the setup fetched: its checksum, checked again at start
};

// The version file is small: a larger one is refused.
constexpr qint64 maxVersionFileBytes = 64 * 1024;

// The setup program at `path` still has the checksum it was fetched with.
bool setupUnchanged(const QString& path, const QByteArray& sha256);

// The build time on the version file's second line: the text between the program's name
// (any letter case) and ".000" (or the line's end), without surrounding blanks.
QString webBuildTime(const QString& secondLine, const QString& programName);

// Compares the published build with the installed program file and, when it is newer and
// `fetchSetup` is set, fetches the setup program (checked against the version file's
// optional third line "sha256 <hex>"; a third line beginning with "sha256" that is no
// such checksum gives 'E'). Writes verze.log when a version file came. A version file
// that could not be fetched gives 'N', with a problem when the reason is worth telling
// (a certificate, a refused redirect, a time-out, a file too large).
// Throws Error for a version file of fewer than two lines.
VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress = {});

} // namespace velmora
