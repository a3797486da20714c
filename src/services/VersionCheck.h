#pragma once
#include "Fetcher.h"

#include <QString>

namespace velmora {

// Where the published build of the program is and where it is installed.
struct UpdateSite {
    QString location;    // the update folder's address, ending in "/soubory/"
    QString baseName;    // "veverizeve": B.ver the version file, B.exe the setup program
    QString programName; // "velmora.exe", as the version file names the program
    QString programFile; // the installed program file whose time is compared
    QString folder;      // the program folder, ending in a separator: copies and verze.log
};

struct VersionAnswer {
    QChar letter;    // 'A' newer build (setup fetched when asked), 'N' none, 'E' setup failed
    QString problem; // why a fetch failed, for the user; empty when nothing went wrong
};

// The build time on the version file's second line: the text between the program's name
// (any letter case) and ".000" (or the line's end), without surrounding blanks.
QString webBuildTime(const QString& secondLine, const QString& programName);

// Compares the published build with the installed program file and, when it is newer and
// `fetchSetup` is set, fetches the setup program (checked against the version file's
// optional third line "sha256 <hex>"). Writes verze.log when a version file came.
// Throws Error for a version file of fewer than two lines.
VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress = {});

} // namespace velmora
