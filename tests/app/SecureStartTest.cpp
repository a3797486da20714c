// The main window's start with and without the encryption of the shared settings: a plain
// connection is marked as such in the status line, and a server that cannot be proven
// ends the start as a refused login does, told once.
#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/TlsServer.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace velmora;

namespace {

QLabel* plainNotice(const TForm1& form) { return partOf<QLabel>(form, "lblSifrovani"); }

using PlainStart = FormFixture;

TEST_F(PlainStart, TheStatusLineSaysTheConnectionIsNotEncrypted) {
    start();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    QLabel* notice = plainNotice(*form);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "nešifrováno");
    EXPECT_FALSE(accessibleName(notice).isEmpty());
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(database.count("historiem"), 1);
    savePicture(*form, "main-window-unencrypted");
}

// The program's login on a server with TLS, reached by the name its certificate is for.
class EncryptedStart : public FormFixture {
protected:
    void writeSettings(const QString& host, const QString& ca) {
        velmora::db::ConnectionParams params = encrypted.params();
        params.server = host;
        work.writeSettings(params, "DU", "SSLCA=" + ca + "\r\n");
    }

    TlsServer server;
    TestDatabase encrypted{server.port()};
};

TEST_F(EncryptedStart, WithTheCaFileTheStartIsEncryptedAndUnmarked) {
    writeSettings(TlsServer::certifiedName(), server.caFile());
    start();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(encrypted.count("historiem"), 1);
    EXPECT_FALSE(plainNotice(*form)->isVisible());
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
}

// The plant keeps the CA file on its share, which goes away with the network: a session
// made after that (here the program's own ended on the server) still finds it.
TEST_F(EncryptedStart, ASessionMadeAfterTheShareWentAwayStillFindsTheCaFile) {
    const QTemporaryDir share;
    const QString ca = share.filePath("ca.pem");
    ASSERT_TRUE(QFile::copy(server.caFile(), ca));
    writeSettings(TlsServer::certifiedName(), ca);
    start();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    ASSERT_TRUE(QFile::remove(ca));
    const QString program = encrypted.params().user;
    const db::ResultSet sessions = encrypted.query(
        "select ID from information_schema.PROCESSLIST where USER = '" + program + "'");
    ASSERT_GT(sessions.rowCount(), 0);
    for (int row = 0; row < sessions.rowCount(); ++row)
        encrypted.execute("KILL CONNECTION " + sessions.text(row, 0));
    form->udelejSQL();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(encrypted.query("select count(*) from historiem").text(0, 0), "1");
}

// Told once, as a refused login: nothing retries it by itself, and nothing was written.
TEST_F(EncryptedStart, AServerWhoseCertificateDoesNotVerifyIsToldOnceAndNotRetried) {
    writeSettings(TlsServer::certifiedName(), server.otherCaFile());
    start();
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.errors[0].startsWith("Certifikát databázového serveru neověřen"))
        << boxes.errors[0].toStdString();
    EXPECT_EQ(connectionNotice(*form)->text(), "server odmítl přihlášení – obraťte se na správce");
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    EXPECT_FALSE(plainNotice(*form)->isVisible());
    EXPECT_FALSE(changeTimer(*form)->isActive());
    EXPECT_EQ(encrypted.count("historiem"), 0);
}

} // namespace
