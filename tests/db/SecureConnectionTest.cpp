// The connection's encryption and login methods: with a CA file every session is encrypted
// and proves its server, or none is made and nothing is sent; whatever the settings, no
// server (nor anyone answering in its place) gets the password handed over as it is.
#include "support/AuthSwitchServer.h"
#include "support/OwnServer.h"
#include "support/TestDatabase.h"
#include "support/TlsServer.h"

#include <db/ChangeWatch.h>
#include <db/Connection.h>
#include <db/DatabaseError.h>
#include <db/Session.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velmora;
using namespace std::chrono_literals;
using State = db::Connection::State;

namespace {

// Every server option that makes a server's log list each login and statement in a table,
// so that a test sees whether the program sent anything at all.
const QString statementLog = QStringLiteral("--general-log=1 --log-output=TABLE");

// Where a server of MariaDB's with the ed25519 login method finds it: Debian keeps it in
// the server package, not in the core the tests install; the test script's cluster
// unpacks that package (scripts/galera.sh).
QString ed25519PluginFolder() {
    QStringList candidates{
        qEnvironmentVariable("VELMORA_TEST_PLUGIN_DIR"),
        QStringLiteral(VELMORA_SOURCE_DIR "/build/test-cluster/sst/usr/lib/mysql/plugin")};
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/auth_ed25519.so")))
            return folder;
    return {};
}

// A server with TLS and one without, both logging every statement, shared by the tests of
// this group (a server takes seconds to start); each test makes its own database and login.
class SecureConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tls = std::make_unique<TlsServer>(statementLog);
        const QString plugins = ed25519PluginFolder();
        plain = std::make_unique<OwnServer>(
            statementLog +
            (plugins.isEmpty() ? QString() : QStringLiteral(" --plugin-dir=") + plugins));
    }
    static void TearDownTestSuite() {
        tls.reset();
        plain.reset();
    }

    // The program's login (table grants) on the TLS server, by the name its certificate is
    // for, with the right CA file.
    static db::ConnectionParams encrypted(const TestDatabase& database) {
        db::ConnectionParams params = database.params();
        params.server = TlsServer::certifiedName();
        params.tls.ca = tls->caFile();
        return params;
    }
    // How many times the login of `database` appears in its server's log: logged in, or a
    // statement sent.
    static int loggedOf(TestDatabase& database) {
        return database
            .value(QStringLiteral("select count(*) from mysql.general_log where user_host like "
                                  "'%1[%'")
                       .arg(database.name()))
            .toInt();
    }

    static std::unique_ptr<TlsServer> tls;
    static std::unique_ptr<OwnServer> plain;
};

std::unique_ptr<TlsServer> SecureConnection::tls;
std::unique_ptr<OwnServer> SecureConnection::plain;

TEST_F(SecureConnection, WithTheCaFileTheSessionIsEncryptedAndTheStatementsGoThrough) {
    TestDatabase database(tls->port());
    db::Connection connection;
    connection.setParams(encrypted(database));
    connection.openOrAwait();
    EXPECT_TRUE(connection.isEncrypted());
    EXPECT_FALSE(connection.query("show session status like 'Ssl_cipher'").text(0, 1).isEmpty());
    const QString version = connection.query("show session status like 'Ssl_version'").text(0, 1);
    EXPECT_TRUE(version == "TLSv1.2" || version == "TLSv1.3") << version.toStdString();
    // The table grants work over it, and the log sees the login's statements (what the
    // refusals below count on).
    EXPECT_EQ(connection.query("select count(*) from pp_vu").text(0, 0), "0");
    EXPECT_GT(loggedOf(database), 0);

    // The short sessions that ask a server about lost sessions are encrypted alike.
    const std::unique_ptr<db::Session> brief = db::Session::openBrief(
        TlsServer::certifiedName(), tls->port().toUInt(), encrypted(database));
    ASSERT_TRUE(brief);
    EXPECT_TRUE(brief->encrypted());
}

// A login the server lets in only with a certificate of the workstation's (REQUIRE X509):
// SSLCert and SSLKey give it.
TEST_F(SecureConnection, AWorkstationCertificateIsShownWhereTheLoginRequiresOne) {
    TestDatabase database(tls->port());
    database.execute(QStringLiteral("ALTER USER '%1'@'%' REQUIRE X509").arg(database.name()));
    db::ConnectionParams params = encrypted(database);
    db::Connection connection;
    connection.setParams(params);
    EXPECT_THROW(connection.open(), db::DatabaseError) << "without the workstation's certificate";
    params.tls.cert = tls->clientCertFile();
    params.tls.key = tls->clientKeyFile();
    connection.setParams(params);
    connection.open();
    EXPECT_EQ(connection.query("select count(*) from pp_vu").text(0, 0), "0");
}

TEST_F(SecureConnection, WithoutTheCaFileTheSessionIsPlainAndSaysSo) {
    TestDatabase database(plain->port());
    db::Connection connection;
    connection.setParams(database.params());
    connection.openOrAwait();
    EXPECT_FALSE(connection.isEncrypted());
    EXPECT_EQ(connection.query("show session status like 'Ssl_cipher'").text(0, 1), "");
}

// Each refusal is a wrong setting or a wrong server, not a server still starting: one
// DatabaseError naming the cause, the connection refused (nothing retries by itself), and
// not one statement at the server.
TEST_F(SecureConnection, AServerThatCannotBeProvenIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        bool tlsServer;
        QString host;
        bool rightCa;
        const char* message;
    };
    const Case cases[] = {
        {"wrong CA", true, TlsServer::certifiedName(), false,
         "Certifikát databázového serveru neověřen: nevydala ho certifikační autorita"},
        {"name not in the certificate", true, TlsServer::uncertifiedAddress(), true,
         "Certifikát databázového serveru neověřen: neplatí pro jméno nebo adresu serveru"},
        {"server without TLS", false, QStringLiteral("127.0.0.1"), true,
         "Databázový server nenabízí šifrované spojení"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database(c.tlsServer ? tls->port() : plain->port());
        db::ConnectionParams params = database.params();
        params.server = c.host;
        params.tls.ca = c.rightCa ? tls->caFile() : tls->otherCaFile();
        db::Connection connection;
        connection.setParams(params);
        std::optional<QString> told;
        try {
            connection.openOrAwait();
        } catch (const db::ConnectionLost& lost) {
            ADD_FAILURE() << "taken for a server not there yet: " << lost.message().toStdString();
        } catch (const db::DatabaseError& error) {
            told = error.message();
        }
        if (!told) {
            ADD_FAILURE() << "connected";
            continue;
        }
        EXPECT_TRUE(told->startsWith(QString::fromUtf8(c.message))) << told->toStdString();
        EXPECT_TRUE(told->contains("nic neposlal")) << told->toStdString();
        EXPECT_EQ(connection.state(), State::Refused);
        // The user's next command tries again, and is refused alike.
        EXPECT_THROW(
            {
                try {
                    connection.query("select 1");
                } catch (const db::ConnectionLost&) {
                    ADD_FAILURE() << "a later command took it for an outage";
                    throw;
                }
            },
            db::DatabaseError);
        EXPECT_EQ(loggedOf(database), 0) << "the login reached the server";
    }
}

// The change watcher makes its sessions with the same settings: a refusal is told as a
// refused login, which it does not retry, not as a server away.
TEST_F(SecureConnection, TheChangeWatcherIsRefusedLikeTheProgram) {
    TestDatabase database(plain->port());
    db::ConnectionParams params = database.params();
    params.tls.ca = tls->caFile();
    db::ChangeWatch watcher(params, QStringLiteral("pp_vu"), {2s, 2s});
    QSignalSpy answers(&watcher, &db::ChangeWatch::looked);
    watcher.poll();
    ASSERT_TRUE(answers.wait(20000));
    EXPECT_EQ(answers.at(0).at(0).value<db::TableLook>().outcome, db::TableLook::Outcome::Refused);
    EXPECT_FALSE(
        db::Session::openBrief(QStringLiteral("127.0.0.1"), plain->port().toUInt(), params))
        << "a short session without TLS";
    EXPECT_EQ(loggedOf(database), 0);
}

// A file of the settings that cannot be read (not there, or a folder) is named to the user
// before any connect.
TEST_F(SecureConnection, AnUnreadableFileOfTheSettingsIsNamedAndNothingIsSent) {
    TestDatabase database(tls->port());
    const std::pair<QString, const char*> files[] = {
        {QDir(tls->caFile()).absoluteFilePath("../chybi/ca.pem"), "neexistuje"},
        {QFileInfo(tls->caFile()).absolutePath(), "nelze přečíst"},
    };
    struct Case {
        const char* key;
        void (*set)(db::ConnectionParams&, const QString&);
    };
    const Case cases[] = {
        {"SSLCA", [](db::ConnectionParams& p, const QString& f) { p.tls.ca = f; }},
        {"SSLCert", [](db::ConnectionParams& p, const QString& f) { p.tls.cert = f; }},
        {"SSLKey", [](db::ConnectionParams& p, const QString& f) { p.tls.key = f; }},
        {"ServerPublicKey",
         [](db::ConnectionParams& p, const QString& f) { p.tls.serverPublicKey = f; }},
    };
    for (const Case& c : cases)
        for (const auto& [file, what] : files) {
            SCOPED_TRACE(c.key);
            SCOPED_TRACE(file.toStdString());
            db::ConnectionParams params = encrypted(database);
            c.set(params, file);
            db::Connection connection;
            connection.setParams(params);
            try {
                connection.openOrAwait();
                ADD_FAILURE() << "connected";
            } catch (const db::ConnectionLost& lost) {
                ADD_FAILURE() << "taken for a server not there yet: "
                              << lost.message().toStdString();
            } catch (const db::DatabaseError& error) {
                EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(file)))
                    << error.message().toStdString();
                EXPECT_TRUE(error.message().contains(
                    QStringLiteral("(klíč %1) %2").arg(c.key, QString::fromUtf8(what))))
                    << error.message().toStdString();
            }
            EXPECT_EQ(connection.state(), State::Refused);
        }
    EXPECT_EQ(loggedOf(database), 0);
}

// Whoever answers in the server's place and asks the program to switch to a login method
// that hands over the password as it is gets nothing.
TEST(LoginMethods, ASwitchToAMethodThatWouldGiveThePasswordAwayIsRefused) {
    struct Case {
        QByteArray method;
        QByteArray data;
    };
    const Case cases[] = {
        {"mysql_clear_password", {}},
        {"dialog", QByteArray("\x04Heslo: ")},
    };
    const QString password = QStringLiteral("Tajne-heslo-42");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        AuthSwitchServer server(c.method, c.data);
        db::Connection connection;
        connection.setParams({QStringLiteral("127.0.0.1"), server.port(), QString(),
                              QStringLiteral("velmora"), password});
        connection.setTimeouts(5s, 5s);
        try {
            connection.open();
            ADD_FAILURE() << "logged in";
        } catch (const db::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith("Databázový server žádá ověření, které by "
                                                   "mohlo prozradit heslo"))
                << error.message().toStdString();
        }
        EXPECT_TRUE(server.loginCame()) << "the exchange did not get to the switch";
        EXPECT_FALSE(server.afterSwitch().contains(password.toUtf8()))
            << "sent: " << server.afterSwitch().toStdString();
    }
}

// A server, or one in its place, may ask the client for any file of the workstation's by
// LOAD DATA LOCAL where the client says it takes such requests: the program says it does not.
TEST(LoginMethods, TheProgramTakesNoRequestForAFileOfTheWorkstations) {
    AuthSwitchServer server("mysql_clear_password");
    db::Connection connection;
    connection.setParams({QStringLiteral("127.0.0.1"), server.port(), QString(),
                          QStringLiteral("velmora"), QStringLiteral("heslo")});
    connection.setTimeouts(5s, 5s);
    EXPECT_THROW(connection.open(), db::DatabaseError);
    const QByteArray login = server.login();
    ASSERT_GE(login.size(), 8);
    constexpr char localFiles = 0x80; // in the first byte of the client's capabilities
    EXPECT_EQ(login[4] & localFiles, 0);
}

// A network that drops in the middle of the encrypted handshake is a lost connection, to
// be tried again, not a server refused as unprovable.
TEST(LoginMethods, AHandshakeTheNetworkCutsIsAnOutageNotARefusal) {
    const TlsServer tls; // for a CA file
    AuthSwitchServer server(AuthSwitchServer::HangUpAtTls{});
    db::ConnectionParams params{QStringLiteral("127.0.0.1"), server.port(), QString(),
                                QStringLiteral("velmora"), QStringLiteral("heslo")};
    params.tls.ca = tls.caFile();
    db::Connection connection;
    connection.setParams(params);
    connection.setTimeouts(5s, 5s);
    try {
        connection.openOrAwait();
        ADD_FAILURE() << "opened";
    } catch (const db::ConnectionLost& lost) {
        EXPECT_TRUE(lost.message().startsWith("Databázový server zatím neodpovídá."))
            << lost.message().toStdString();
    } catch (const db::DatabaseError& error) {
        ADD_FAILURE() << "taken for a refusal: " << error.message().toStdString();
    }
    EXPECT_NE(connection.state(), db::Connection::State::Refused);
}

// With the server's public key in the settings, MySQL 8's caching_sha2_password runs on a
// plain connection: asked for the password in full, the program sends it encrypted with
// that key, and never asks whoever answers for a key of theirs.
TEST(LoginMethods, TheServersPublicKeyFromTheSettingsEncryptsThePassword) {
    QTemporaryDir folder;
    const QString key = folder.filePath("server.key"), publicKey = folder.filePath("server.pub");
    for (const QStringList& arguments :
         {QStringList{"genrsa", "-out", key, "2048"},
          QStringList{"rsa", "-in", key, "-pubout", "-out", publicKey}}) {
        QProcess openssl;
        openssl.start("openssl", arguments);
        ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    }
    const QString password = QStringLiteral("Tajne-heslo-42");
    // The scramble, then "perform full authentication".
    AuthSwitchServer server("caching_sha2_password", QByteArray("abcdefghijklmnopqrst") + '\0',
                            QByteArray("\x01\x04", 2));
    db::ConnectionParams params{QStringLiteral("127.0.0.1"), server.port(), QString(),
                                QStringLiteral("velmora"), password};
    params.tls.serverPublicKey = publicKey;
    db::Connection connection;
    connection.setParams(params);
    connection.setTimeouts(5s, 5s);
    EXPECT_THROW(connection.open(), db::DatabaseError) << "no server to finish the login";
    EXPECT_EQ(server.afterSwitch().size(), 4 + 32) << "the scramble of the password";
    const QByteArray full = server.afterNext();
    EXPECT_EQ(full.size(), 4 + 256) << "the password encrypted with a 2048-bit key; "
                                       "a request for the server's key is one byte";
    EXPECT_FALSE(full.contains(password.toUtf8()));
}

// MariaDB's ed25519 login method (a plant may give the program's login that one).
TEST_F(SecureConnection, AnEd25519LoginConnects) {
    TestDatabase database(plain->port());
    try {
        database.execute("INSTALL SONAME 'auth_ed25519'");
    } catch (const db::DatabaseError& error) {
        GTEST_SKIP() << "the server has no ed25519 plugin (VELMORA_TEST_PLUGIN_DIR names its "
                        "folder): "
                     << error.reason().toStdString();
    }
    const db::ConnectionParams params = database.params();
    database.execute(QStringLiteral("ALTER USER '%1'@'%' IDENTIFIED VIA ed25519 USING "
                                    "PASSWORD('%2')")
                         .arg(params.user, params.password));
    db::Connection connection;
    connection.setParams(params);
    connection.open();
    EXPECT_EQ(connection.query("select count(*) from pp_vu").text(0, 0), "0");
    EXPECT_EQ(
        database.value(
            QStringLiteral("select plugin from mysql.user where user = '%1'").arg(params.user)),
        "ed25519");
}

} // namespace
