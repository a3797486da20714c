#pragma once
#include "../db/Connection.h"
#include "../services/IniFile.h"

namespace velmora {

// What the enterprise system's shared settings file tells this workstation.
struct SharedSettings {
    db::ConnectionParams connection;
    QString cisloPC;              // the workstation number
    QString updateUrl;            // the folder of the published builds, ending in "/soubory/"
    QString updatePublicKey;      // UpdatePublicKey: the key setup programs are signed with
    bool updateAllowHttp = false; // UpdateAllowHttp=1: setup programs over http
    int updateTimeout = 60;       // UpdateTimeout: seconds for the version file's fetch
};

// "..\tarkon05.ini": the parent of the working directory, not of the program folder.
QString sharedSettingsPath();
// Reads section "LogON"; every missing key takes the build's default. The files of the
// encryption keys (SSLCA, SSLCert, SSLKey, ServerPublicKey) may be given relative to the
// working directory; they are made absolute as they are read.
SharedSettings readSharedSettings(const IniFile& ini);
// The encryption's files as copies taken now into a folder of the user's own (the program's
// local data, "tls"): the plant keeps them on its share, which goes away with the network,
// and every new session reads them. A file that cannot be copied keeps its own path, and
// connecting names it.
db::ConnectionParams::Tls keptLocally(db::ConnectionParams::Tls tls);

} // namespace velmora
