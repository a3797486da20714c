/*
 * Checks readSharedSettings on the shared settings file inside a fresh WorkDir. readFrom writes
 * the given text, or nothing for a missing file, and reads it back through IniFile at
 * sharedSettingsPath(). The tests cover the built-in defaults, how keys in the logon section are
 * matched and values trimmed, and how relative TLS file names become absolute. The last test
 * checks the error a connection raises when the CA file named there does not exist.
 */
#include "support/TestDatabase.h"
#include "support/WorkDir.h"

#include <app/SharedSettings.h>
#include <db/DatabaseError.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

SharedSettings readFrom(WorkDir& work, const char* content) {
    // A null content writes nothing; the first test uses this for a missing file.
    if (content)
        work.writeSettings(QByteArray(content));
    return readSharedSettings(IniFile(sharedSettingsPath()));
}

TEST(SharedSettingsFile, MissingFileGivesTheBuiltInDefaults) {
    WorkDir work;
    const SharedSettings settings = readFrom(work, nullptr);
    EXPECT_EQ(settings.connection.port, "88742");
    EXPECT_EQ(settings.connection.user, "TARKON");
    EXPECT_EQ(settings.connection.database, "tarkon");
    EXPECT_EQ(settings.connection.server, "127.0.0.1");
    // The default password is only checked to be non-empty.
    EXPECT_FALSE(settings.connection.password.isEmpty());
    EXPECT_EQ(settings.cisloPC, "DU");
}

TEST(SharedSettingsFile, KeysMatchWithoutCaseAndValuesLoseTheirBlanks) {
    WorkDir work;
    // The IP in [other] must not be read; "ip " with a trailing blank still matches the IP key,
    // and the value loses its surrounding blanks.
    const SharedSettings settings = readFrom(work, "[other]\r\nIP=10.9.9.9\r\n"
                                                   "[logon]\r\nip =  db.plant.local  \r\n"
                                                   "SQLPORT=3306\r\nuser=VU\r\nCisloPC=\r\n");
    EXPECT_EQ(settings.connection.server, "db.plant.local");
    EXPECT_EQ(settings.connection.port, "3306");
    EXPECT_EQ(settings.connection.user, "VU");
    EXPECT_EQ(settings.connection.database, "tarkon") << "absent key takes its default";
    EXPECT_EQ(settings.cisloPC, "") << "a key present with an empty value is empty";
}

TEST(SharedSettingsFile, FileWithoutTheSectionGivesDefaults) {
    WorkDir work;
    EXPECT_EQ(readFrom(work, "[Jine]\r\nCisloPC=X1\r\n").cisloPC, "DU");
    // Text with no section at all is treated like a file without the logon section.
    EXPECT_EQ(readFrom(work, "not an ini file at all").cisloPC, "DU");
}

// The encryption's files may be named relative to the working directory the program starts
// in; they stay where they were when the directory changes later (a file dialog may change
// it).
TEST(SharedSettingsFile, EncryptionFilesAreMadeAbsoluteAgainstTheWorkingDirectory) {
    WorkDir work;
    const SharedSettings settings =
        readFrom(work, "[LogON]\r\nSSLCA=certs/ca.pem\r\nSSLCert=/etc/velmora/stanice.pem\r\n"
                       "SSLKey=  ../klic.pem  \r\nServerPublicKey=server.pub\r\n");
    // Relative names resolve against work.path(), the directory current when the file is read; the
    // absolute SSLCert stays as written, and SSLKey's blanks are trimmed before resolving.
    const QDir workingDirectory(work.path());
    EXPECT_EQ(settings.connection.tls.ca, workingDirectory.absoluteFilePath("certs/ca.pem"));
    EXPECT_EQ(settings.connection.tls.cert, "/etc/velmora/stanice.pem");
    EXPECT_EQ(settings.connection.tls.key, workingDirectory.absoluteFilePath("../klic.pem"));
    EXPECT_EQ(settings.connection.tls.serverPublicKey,
              workingDirectory.absoluteFilePath("server.pub"));
    EXPECT_TRUE(settings.connection.tls.required());
    const QString ca = settings.connection.tls.ca;
    // Changing the current directory afterwards leaves the stored absolute path as it was.
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    EXPECT_EQ(settings.connection.tls.ca, ca);

    // The second file has no ServerPublicKey, so that path comes back empty too.
    const SharedSettings without = readFrom(work, "[LogON]\r\nSSLCA=\r\n");
    EXPECT_FALSE(without.connection.tls.required()) << "an empty key asks for no encryption";
    EXPECT_TRUE(without.connection.tls.serverPublicKey.isEmpty());
}

// A CA file named relative to the working directory that is not there: the user reads which
// file, where the program looked for it, before anything is sent.
TEST(SharedSettingsFile, AMissingCaFileIsNamedWithItsFullPath) {
    WorkDir work;
    work.writeSettings({QStringLiteral("127.0.0.1"), TestDatabase::port(), QStringLiteral("tarkon"),
                        QStringLiteral("TARKON"), QStringLiteral("heslo")},
                       "DU", "SSLCA=certs/chybi.pem\r\n");
    const SharedSettings settings = readSharedSettings(IniFile(sharedSettingsPath()));
    db::Connection connection;
    connection.setParams(settings.connection);
    try {
        // openOrAwait must throw db::DatabaseError because the CA file is absent; reaching the
        // next line means the connection opened.
        connection.openOrAwait();
        ADD_FAILURE() << "connected";
    } catch (const db::DatabaseError& error) {
        // The message names the file resolved against the working directory, in native separators.
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Soubor certifikační autority \u201E%1\u201C ze sdíleného nastavení "
                           "(klíč SSLCA) neexistuje.")
                .arg(QDir::toNativeSeparators(
                    QDir(work.path()).absoluteFilePath("certs/chybi.pem")))))
            << error.message().toStdString();
    }
    // After this failure the connection is left in the Refused state.
    EXPECT_EQ(connection.state(), db::Connection::State::Refused);
}

} // namespace
