/*
 * Tests the update check zjistinv against a local HTTP or HTTPS server, run as a python3 script
 * over a temporary folder. Tests publish a version file and a setup program, then read the
 * answer's letter, its problem text and the setup program it holds. Companion files named name.how
 * (status, cut, slow, trickle, redirect) make the server misbehave. SigningKey makes an Ed25519
 * key pair with libsodium; publishSetup records the setup program's SHA-256 and signature line,
 * and publishVersion then appends both to the version file. The fixture points TMPDIR at its own
 * folder so fetchFolders sees only this test's fetch folders, and it installs a program file with
 * a known modification time; menu tests start the main window on settings that name the test site.
 */
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <services/Error.h>
#include <services/Fetcher.h>
#include <services/SetupStart.h>
#include <services/UpdateSignature.h>
#include <services/VersionCheck.h>
#include <services/XProcs.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <sodium.h>
#include <widgets/QtMessageBoxes.h>

using namespace velmora;

namespace {

// The update location: a local HTTP server over a folder the test fills; with `https` it
// speaks https with a certificate of its own, which caFile() holds.
class UpdateServer {
public:
    explicit UpdateServer(bool https = false) : m_https(https) {
        QStringList arguments{QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/httpserver.py"),
                              m_files.path()};
        if (https) {
            QProcess::execute("openssl",
                              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                               "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-keyout", keyFile(), "-out", caFile()});
            arguments << caFile() << keyFile();
        }
        m_process.start(QStringLiteral("python3"), arguments);
        // The script's first output line is its port; if nothing arrives within 10 s, m_port stays
        // 0 and location() ends in ":0/soubory/", which SetUp asserts against.
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    // Killing the process and waiting for it keeps a server from outliving its test.
    ~UpdateServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The location always ends in "/soubory/", so file names are appended directly.
    QString location() const {
        return QStringLiteral("%1://127.0.0.1:%2/soubory/")
            .arg(m_https ? "https" : "http")
            .arg(m_port);
    }
    // The self-signed certificate doubles as the authority a CurlFetcher is given to trust this
    // server.
    QString caFile() const { return m_keys.filePath("cert.pem"); }
    void publish(const QString& name, const QByteArray& content) {
        QFile file(m_files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // For example, mark("veverizeve.ver", "status", "404") writes the file veverizeve.ver.status
    // holding "404" into the served folder.
    void mark(const QString& name, const char* how, const QByteArray& content = "") {
        publish(name + '.' + how, content);
    }
    void unpublish(const QString& name) { QFile::remove(m_files.filePath(name)); }
    void unmark(const QString& name, const char* how) {
        QFile::remove(m_files.filePath(name + '.' + how));
    }

private:
    QString keyFile() const { return m_keys.filePath("key.pem"); }

    bool m_https;
    QTemporaryDir m_files;
    QTemporaryDir m_keys; // outside the served folder
    QProcess m_process;
    // Stays 0 until the script reports its port.
    int m_port = 0;
};

// A shell script, so QProcess::execute can actually run the held copy and get exit code 0.
const QByteArray setupProgram = "#!/bin/sh\necho installing\n";

// An Ed25519 key pair made for the test, signing as the release's publisher does.
struct SigningKey {
    // Each SigningKey gets a fresh pair, so otherKey never matches key.
    SigningKey() {
        if (sodium_init() >= 0)
            crypto_sign_keypair(publicKey, secretKey);
    }
    // Base64 of the crypto_sign_PUBLICKEYBYTES (32) raw bytes, one of the forms
    // parseUpdatePublicKey accepts.
    QByteArray publicBase64() const {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64();
    }
    // The version file's line that signs `content`.
    QByteArray line(const QByteArray& content) const {
        // A detached signature of crypto_sign_BYTES (64) bytes, written after "ed25519 " in
        // base64.
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()),
                             content.size(), secretKey);
        return "ed25519 " +
               QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

// The private folders setup programs are fetched into that are still there.
QStringList fetchFolders() {
    // QDir::temp() follows TMPDIR on Unix, so after SetUp this lists only the folders of this
    // test; Hidden also catches dot-named folders.
    return QDir::temp().entryList({"velmora-update-*"}, QDir::Dirs | QDir::Hidden);
}

class VersionCheck : public FormFixture {
protected:
    void SetUp() override {
        // The setup program's folders of this test alone, whatever runs beside it.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        FormFixture::SetUp();
        ASSERT_FALSE(server.location().endsWith(":0/soubory/")) << "the HTTP server did not start";
        // Makes the fixture's program folder the one whose files the check reads and writes.
        setProgramFolder(work.programPath());
        folder = fileProgramPath();
        installProgram(QDateTime(QDate(2025, 6, 10), QTime(12, 34, 57))); // read as :56
    }
    void TearDown() override {
        // TMPDIR goes back to its outer value, or is unset if it had none, so later tests see the
        // environment as it was.
        setProgramFolder({});
        if (outerTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", outerTemp);
    }

    void installProgram(const QDateTime& time) {
        // The file's content is irrelevant; only its modification time is compared.
        QFile program(folder + "velmora.exe");
        program.open(QIODevice::WriteOnly);
        program.write("installed");
        program.close(); // written first: closing would touch the time again
        // setFileTime needs an open file, so the file is reopened in Append mode, which leaves the
        // content as it is.
        program.open(QIODevice::Append);
        program.setFileTime(time, QFileDevice::FileModificationTime);
    }
    // The plant's test site: plain http, allowed with a published checksum.
    UpdateSite site() const {
        UpdateSite site{server.location(), "veverizeve", "velmora.exe", folder + "velmora.exe",
                        folder};
        // The local server speaks plain http, so the site allows it.
        site.allowHttp = true;
        site.publicKey = key.publicBase64();
        return site;
    }
    // Publishes the setup program; the version file published next carries its checksum
    // and signature.
    void publishSetup(const QByteArray& content) {
        server.publish("veverizeve.exe", content);
        // A lowercase hex SHA-256 of 64 digits.
        setupSum = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        setupSignature = key.line(content);
    }
    void publishVersion(const QByteArray& secondLine, const QByteArray& more = {}) {
        // Once publishSetup has run and no extra lines are passed, the version file gets the
        // checksum and signature lines; otherwise it gets `more` as given, which may be empty. For
        // example, after publishSetup, publishVersion("velmora.exe 2026-01-01 00:00:00.000")
        // publishes four lines.
        const QByteArray third = more.isEmpty() && !setupSum.isEmpty()
                                     ? "sha256 " + setupSum + "\r\n" + setupSignature + "\r\n"
                                     : more;
        server.publish("veverizeve.ver", "Velmora\r\n" + secondLine + "\r\n" + third);
    }
    // The main window on shared settings that name the test site (plain http allowed), with
    // short network time-outs and the program file installed above.
    void startOnTheUpdateServer() {
        // The settings keys carry the site, allow plain http and give the public key, as the menu
        // command reads them.
        work.writeSettings(database.params(), "DU",
                           "UpdateURL=" + server.location() +
                               "\r\nUpdateAllowHttp=1\r\nUpdatePublicKey=" + key.publicBase64() +
                               "\r\n");
        start();
        // Replaces the window's fetcher with the same short time-outs as the fixture's fetcher and
        // names the installed program file.
        form->setVersionCheck(std::make_unique<CurlFetcher>(2, 1), folder + "velmora.exe");
    }
    QChar check(bool fetchSetup = false) { return zjistinv(fetcher, site(), fetchSetup).letter; }
    bool has(const char* name) const { return QFile::exists(folder + name); }
    QByteArray read(const char* name) const {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Read when the fixture is constructed, before SetUp changes TMPDIR.
    const QByteArray outerTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : QByteArray();
    QTemporaryDir temp;
    UpdateServer server;
    CurlFetcher fetcher{2, 1};
    QString folder;
    SigningKey key;
    // Stay empty until publishSetup, so publishVersion adds no third line before then.
    QByteArray setupSum, setupSignature;
};

TEST_F(VersionCheck, PublishedBuildTimeIsComparedAsTheProgramDoes) {
    const struct {
        const char* what;
        const char* line;
        char answer;
    } cases[] = {
        {"newer", "velmora.exe 2025-06-10 12:34:58.000", 'A'},
        {"equal", "velmora.exe 2025-06-10 12:34:56.000", 'N'},
        {"older", "velmora.exe 2025-06-09 23:59:58.000", 'N'},
        {"odd seconds of the same build", "velmora.exe 2025-06-10 12:34:57.000", 'A'},
        {"name in capitals", "stav: VELMORA.EXE 2025-07-01 08:00:00.000", 'A'},
        {"no name on the line", "2025-07-01 08:00:00.000", 'N'},
        {"no .000", "velmora.exe 2025-07-01 08:00:00", 'A'},
        {"blanks around the time", "velmora.exe   2025-07-01 08:00:00  .000 poznámka", 'A'},
    };
    // Each publish replaces the version file, so every case is checked on its own.
    for (const auto& c : cases) {
        publishVersion(c.line);
        EXPECT_EQ(check(), QChar(c.answer)) << c.what;
    }
    // The log is rewritten on each comparison, so it holds the installed time and the last case's
    // time, 2025-07-01 08:00:00.
    EXPECT_EQ(read("verze.log"), "Verze programu: 2025-06-10 12:34:56\r\n"
                                 "Verze internet: 2025-07-01 08:00:00\r\n");
    QFile::remove(folder + "velmora.exe");
    publishVersion("velmora.exe 2020-01-01 00:00:00.000");
    EXPECT_EQ(check(), 'A') << "no installed program file: every build is newer";
}

TEST_F(VersionCheck, NoVersionFileMeansNoNewVersion) {
    // Its 2099 build would answer 'A' if it were ever read, so 'N' proves it was not.
    const QByteArray stale = "Velmora\r\nvelmora.exe 2099-01-01 00:00:00.000\r\n";
    for (const char* status : {"404", "500", ""}) {
        QFile::remove(folder + "verze.log");
        // An empty local copy stands in for a stale version file left by an earlier check; it must
        // be removed before the fetch.
        QFile(folder + "veverizeve.ver").open(QIODevice::WriteOnly); // a stale copy
        if (*status) {
            server.publish("veverizeve.ver", stale);
            // The status file makes the server answer with that status instead of the file.
            server.mark("veverizeve.ver", "status", status);
        } else {
            server.unpublish("veverizeve.ver"); // nothing published at all: a plain 404
            server.unmark("veverizeve.ver", "status");
        }
        const VersionAnswer answer = zjistinv(fetcher, site(), true);
        EXPECT_EQ(answer.letter, 'N') << status;
        EXPECT_FALSE(has("verze.log")) << status << ": nothing was compared";
        EXPECT_FALSE(has("veverizeve.ver")) << "the stale copy went first";
    }
    UpdateSite nobody = site();
    // Port 1 has nothing listening, so the fetch fails to connect.
    nobody.location = "http://127.0.0.1:1/soubory/";
    EXPECT_EQ(zjistinv(fetcher, nobody, true).letter, 'N');
    EXPECT_FALSE(has("verze.log"));
}

TEST_F(VersionCheck, AProgramFolderThatCannotBeWrittenIsNamed) {
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    UpdateSite nowhere = site();
    // The folder does not exist, so the answer is 'N' and its problem names the folder.
    nowhere.folder = work.filePath("chybi/"); // no such folder: nothing can be written there
    const VersionAnswer answer = zjistinv(fetcher, nowhere, true);
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.contains("chybi")) << answer.problem.toStdString();
}

TEST_F(VersionCheck, AVersionFileOfOneLineIsAnError) {
    server.publish("veverizeve.ver", "jen jeden řádek\r\n");
    // A version file without a second line throws Error instead of giving a letter.
    EXPECT_THROW(check(), Error);
    EXPECT_FALSE(has("verze.log"));
}

TEST_F(VersionCheck, OnlyAWholeSetupProgramIsKept) {
    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    for (const char* how : {"404", "500", "cut"}) {
        // "cut" uses its own mark with no content; 404 and 500 go into the status mark.
        const bool cut = QByteArray(how) == "cut";
        server.mark("veverizeve.exe", cut ? "cut" : "status", cut ? "" : how);
        const VersionAnswer answer = zjistinv(fetcher, site(), true);
        EXPECT_EQ(answer.letter, 'E') << how;
        EXPECT_EQ(answer.setup, nullptr) << how << ": nothing held";
        // A failed setup fetch leaves no fetch folder and holds nothing.
        EXPECT_EQ(fetchFolders(), QStringList{}) << how << ": no temporary file left";
        QStringList leftovers = QDir(folder).entryList(QDir::Files);
        leftovers.removeAll("velmora.exe");
        leftovers.removeAll("verze.log");
        leftovers.removeAll("veverizeve.ver");
        EXPECT_EQ(leftovers, QStringList{}) << how << ": nothing fetched into the program folder";
        // The mark is removed so the next way of failing starts clean.
        server.unmark("veverizeve.exe", cut ? "cut" : "status");
    }
}

TEST_F(VersionCheck, ThePublishedChecksumGuardsTheSetupProgram) {
    // Published directly, without publishSetup, so the test can set the version file's lines in
    // its own order and case.
    server.publish("veverizeve.exe", setupProgram);
    const QByteArray sum =
        QCryptographicHash::hash(setupProgram, QCryptographicHash::Sha256).toHex();
    publishVersion("velmora.exe 2026-01-01 00:00:00.000",
                   key.line(setupProgram) + "\r\nsha256 " + sum.toUpper() + "\r\n");
    VersionAnswer answer = zjistinv(fetcher, site(), true);
    ASSERT_EQ(answer.letter, 'A') << answer.problem.toStdString();
    ASSERT_NE(answer.setup, nullptr);
    EXPECT_EQ(answer.setup->content(), setupProgram);
    EXPECT_FALSE(has("veverizeve.exe")) << "nothing is fetched into the program folder";
    const QFileInfo fetchedInto(QFileInfo(answer.setup->fetchedPath()).absolutePath());
    // With the user bits masked off, exactly the owner's read, write and execute bits remain, so
    // group and others have no access to the folder.
    EXPECT_EQ(fetchedInto.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        << "a folder no other user can enter";
    EXPECT_EQ(QProcess::execute(answer.setup->startPath(), {}), 0)
        << "the held setup program can be started by the name it is started with";
    // Dropping the answer releases the held setup program and, with it, its folder.
    answer = {};
    EXPECT_EQ(fetchFolders(), QStringList{}) << "the folder goes with the held file";

    publishVersion("velmora.exe 2026-01-01 00:00:00.000",
                   key.line(setupProgram) + "\r\nsha256 " + QByteArray(64, 'a') + "\r\n");
    answer = zjistinv(fetcher, site(), true);
    EXPECT_EQ(answer.letter, 'E');
    EXPECT_TRUE(answer.problem.contains("kontrolnímu součtu"));
    EXPECT_EQ(answer.setup, nullptr);
    EXPECT_EQ(fetchFolders(), QStringList{});
}

// Whoever can change the files on the update server, or what travels to the plant, could
// publish a program with a checksum to match; only the update key's signature lets a setup
// program be started.
TEST_F(VersionCheck, OnlyASetupProgramSignedWithTheUpdateKeyIsKept) {
    UpdateServer secure(true);
    // A fetcher that trusts the https server's own certificate, so both servers can be reached.
    CurlFetcher checked{2, 1, secure.caFile()};
    const QByteArray forged = "#!/bin/sh\necho forged\n";
    const QByteArray forgedSum =
        "sha256 " + QCryptographicHash::hash(forged, QCryptographicHash::Sha256).toHex();
    const SigningKey otherKey;
    const QByteArray signature = key.line(setupProgram);
    const struct {
        const char* what;
        QByteArray published;
        QByteArray lines; // after the build time
        bool keyless;
        char letter;
        const char* problem; // the start of the reason, for 'E'
    } cases[] = {
        {"signed", setupProgram, signature, false, 'A', ""},
        {"signed, with a checksum", setupProgram,
         "sha256 " + QCryptographicHash::hash(setupProgram, QCryptographicHash::Sha256).toHex() +
             "\r\n" + signature,
         false, 'A', ""},
        {"another program under a true signature", forged, forgedSum + "\r\n" + signature, false,
         'E', "Podpis staženého instalačního programu"},
        {"signed with another key", setupProgram, otherKey.line(setupProgram), false, 'E',
         "Podpis staženého instalačního programu"},
        {"the forged program signed with another key", forged,
         forgedSum + "\r\n" + otherKey.line(forged), false, 'E',
         "Podpis staženého instalačního programu"},
        {"no signature, a matching checksum", forged, forgedSum, false, 'E',
         "Soubor verze nenese podpis"},
        {"a signature cut short", setupProgram, signature.left(signature.size() - 4), false, 'E',
         "Řádek souboru verze začíná „ed25519“"},
        {"a garbled signature", setupProgram, QByteArray(signature).replace(20, 2, "!?"), false,
         'E', "Řádek souboru verze začíná „ed25519“"},
        {"the word alone", setupProgram, "ed25519", false, 'E',
         "Řádek souboru verze začíná „ed25519“"},
        {"no key configured", setupProgram, signature, true, 'E',
         "Není nastaven veřejný klíč aktualizací"},
    };
    // Every case runs against both the http and the https server, since a signature is needed on
    // either.
    for (UpdateServer* at : {&server, &secure})
        for (const auto& c : cases) {
            at->publish("veverizeve.exe", c.published);
            at->publish("veverizeve.ver",
                        "Velmora\r\nvelmora.exe 2026-01-01 00:00:00.000\r\n" + c.lines + "\r\n");
            UpdateSite where = site();
            where.location = at->location();
            if (c.keyless)
                where.publicKey.clear();
            const VersionAnswer answer = zjistinv(checked, where, true);
            const std::string what = c.what + std::string(at == &secure ? ", https" : ", http");
            EXPECT_EQ(answer.letter, QChar(c.letter))
                << what << ": " << answer.problem.toStdString();
            if (c.letter == 'A')
                EXPECT_EQ(answer.problem, "") << what;
            else
                EXPECT_TRUE(answer.problem.startsWith(QString::fromUtf8(c.problem)))
                    << what << ": " << answer.problem.toStdString();
            // A setup program is held exactly when the answer is 'A'.
            EXPECT_EQ(answer.setup != nullptr, c.letter == 'A') << what;
            if (answer.setup) {
                EXPECT_EQ(answer.setup->content(), setupProgram) << what;
            }
        }
    EXPECT_EQ(fetchFolders(), QStringList{}) << "a refused setup program is not kept";
}

// The key as the administrator may write it into the settings.
TEST(UpdatePublicKey, IsReadAsRawBytesOrAsOpenSslWritesIt) {
    const QByteArray raw =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    // A fixed 12-byte prefix followed by the raw key, the layout the test takes as OpenSSL's
    // public key form; the "another algorithm's prefix" case differs from it in one byte.
    const QByteArray spki = QByteArray::fromHex("302a300506032b6570032100") + raw;
    const struct {
        const char* what;
        QByteArray text;
        bool valid;
    } cases[] = {
        {"base64 of the 32 bytes", raw.toBase64(), true},
        {"with blanks around", "  " + raw.toBase64() + " \t", true},
        {"OpenSSL's base64", spki.toBase64(), true},
        {"OpenSSL's PEM",
         "-----BEGIN PUBLIC KEY-----\n" + spki.toBase64() + "\n-----END PUBLIC KEY-----\n", true},
        {"31 bytes", raw.left(31).toBase64(), false},
        {"another algorithm's prefix",
         (QByteArray::fromHex("302a300506032b6571032100") + raw).toBase64(), false},
        {"not base64", "klic-" + raw.toBase64(), false},
        {"hex", raw.toHex(), false},
        {"a PEM without its end", "-----BEGIN PUBLIC KEY-----\n" + spki.toBase64(), false},
    };
    for (const auto& c : cases) {
        // Every valid form must yield the same 32 raw bytes.
        const std::optional<QByteArray> key = parseUpdatePublicKey(QString::fromLatin1(c.text));
        EXPECT_EQ(key.has_value(), c.valid) << c.what;
        if (key) {
            EXPECT_EQ(*key, raw) << c.what;
        }
    }
}

TEST_F(VersionCheck, CancellingTheSetupFetchLeavesNothing) {
    // At 200000 bytes, the setup program arrives in more than one piece, so progress is reported
    // after bytes have arrived.
    publishSetup(QByteArray(200000, 'x'));
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    const VersionAnswer answer =
        zjistinv(fetcher, site(), true, [](qint64 received, qint64) { return received == 0; });
    EXPECT_EQ(answer.letter, 'E');
    EXPECT_TRUE(answer.cancelled);
    EXPECT_TRUE(answer.problem.startsWith("Stahování bylo zrušeno."))
        << answer.problem.toStdString();
    EXPECT_EQ(answer.setup, nullptr);
    EXPECT_EQ(fetchFolders(), QStringList{});
}

TEST_F(VersionCheck, AStalledServerEndsTheWaitSoon) {
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // The slow mark stalls the server; the fetcher's one-second stall time-out must end the wait.
    server.mark("veverizeve.ver", "slow");
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(check(), 'N');
    EXPECT_LT(waited.elapsed(), 4500) << "the stall time-out (1 s here) ends the fetch";
}

TEST_F(VersionCheck, TheMenuCommandStartsTheSetupAndEndsTheProgram) {
    startOnTheUpdateServer();
    const QStringList& started = desktop.started;
    const auto checkForUpdate = [&] { trigger(*form, "Kontrolanovverze1"); };

    // An old build gives the "no new version" box.
    publishVersion("velmora.exe 2020-01-01 00:00:00.000");
    checkForUpdate();
    EXPECT_EQ(boxes.informations.last(), "Není nová verze.  ");

    // A wrong checksum for a setup program that is not published yet.
    setupSum = QByteArray(64, 'a');
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // An empty veverizeve.exe in the program folder, which the check must never start in place of
    // a fetch.
    QFile old(folder + "veverizeve.exe"); // left by an earlier update
    old.open(QIODevice::WriteOnly);
    old.close();
    checkForUpdate(); // the setup program is not published
    EXPECT_TRUE(boxes.errors.last().startsWith("Chyba připojení. "))
        << boxes.errors.last().toStdString();
    EXPECT_TRUE(started.isEmpty()) << "a stale copy is never started";
    EXPECT_TRUE(form->isVisible());

    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // The season is changed so the test can see that closing for the update saves the form state.
    seasonSelector(*form)->setValue(2027);
    checkForUpdate();
    EXPECT_EQ(boxes.informations.last(),
              "Nyní bude aktualizován program Velmora. \rBude proveden restart programu!");
    ASSERT_EQ(started.size(), 1);
    // The setup program is started with /DIR set to the program folder.
    EXPECT_TRUE(started[0].endsWith(" /DIR=\"" + folder + "\"")) << started[0].toStdString();
    // startedContents holds the bytes of the file that was started.
    EXPECT_EQ(desktop.startedContents, QByteArrayList{setupProgram});
    EXPECT_FALSE(form->isVisible()) << "the program ends for the setup to replace it";
    EXPECT_TRUE(work.readProgramFile("velmora.ini").contains("RxSpinEditROKS_Value=2027"))
        << "closing stored the form state";
}

// Downloaded code is started only from a site it can be trusted from: https with its
// certificate checked, or plain http where the plant allows it, with a matching checksum.
TEST_F(VersionCheck, TheSetupProgramComesOnlyFromATrustedSite) {
    // The case table picks the http server or the https server, together with plain http allowed
    // or not.
    UpdateServer secure(true);
    CurlFetcher checked{2, 1, secure.caFile()};
    const QByteArray sum =
        QCryptographicHash::hash(setupProgram, QCryptographicHash::Sha256).toHex();
    for (UpdateServer* at : {&server, &secure})
        at->publish("veverizeve.exe", setupProgram);
    // Every version file carries a true signature, so only the site and the checksum line decide
    // each case.
    const QByteArray signature = key.line(setupProgram);
    // The expected reason for each third line that starts with sha256 but is not a well-formed
    // checksum.
    const char* notSum = "Řádek souboru verze začíná „sha256“";
    const struct {
        const char* what;
        bool https;
        bool allowHttp;
        QByteArray third;
        char letter;
        const char* problem; // the start of the reason, for 'E'
    } cases[] = {
        {"http, not allowed", false, false, "sha256 " + sum, 'E',
         "Instalační program se "
         "stahuje jen přes https"},
        {"http allowed, no checksum", false, true, "", 'A', ""},
        {"http allowed, checksum", false, true, "sha256 " + sum, 'A', ""},
        {"https, no checksum", true, false, "", 'A', ""},
        {"https, checksum in capitals", true, false, "SHA256 " + sum.toUpper(), 'A', ""},
        {"https, a colon after sha256", true, false, "sha256: " + sum, 'E', notSum},
        {"https, 63 digits", true, false, "sha256 " + sum.left(63), 'E', notSum},
        {"https, the word alone", true, false, "Sha256", 'E', notSum},
        {"https, a note on the third line", true, false, "poznámka", 'A', ""},
    };
    for (const auto& c : cases) {
        UpdateServer& at = c.https ? secure : server;
        at.publish("veverizeve.ver", "Velmora\r\nvelmora.exe 2026-01-01 00:00:00.000\r\n" +
                                         c.third + "\r\n" + signature + "\r\n");
        UpdateSite where = site();
        where.location = at.location();
        where.allowHttp = c.allowHttp;
        const VersionAnswer answer = zjistinv(checked, where, true);
        EXPECT_EQ(answer.letter, QChar(c.letter)) << c.what << ": " << answer.problem.toStdString();
        if (c.letter == 'A')
            EXPECT_EQ(answer.problem, "") << c.what;
        else
            EXPECT_TRUE(answer.problem.startsWith(QString::fromUtf8(c.problem)))
                << c.what << ": " << answer.problem.toStdString();
        EXPECT_EQ(answer.setup != nullptr, c.letter == 'A') << c.what;
    }
}

TEST_F(VersionCheck, ACertificateThatDoesNotCheckOutOrADowngradeIsTold) {
    UpdateServer secure(true);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    UpdateSite where = site();
    where.location = secure.location();
    secure.publish("veverizeve.ver", "Velmora\r\nvelmora.exe 2026-01-01 00:00:00.000\r\n");
    // The fixture's fetcher trusts only the system's authorities, so the self-signed certificate
    // fails and nothing is compared.
    VersionAnswer answer = zjistinv(fetcher, where, true); // the system's authorities only
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.startsWith("Certifikát serveru aktualizací není platný"))
        << answer.problem.toStdString();
    EXPECT_FALSE(has("verze.log"));

    CurlFetcher checked{2, 1, secure.caFile()};
    // The redirect mark makes the https server send the request on to the plain http server.
    secure.mark("veverizeve.ver", "redirect", (server.location() + "veverizeve.ver").toUtf8());
    answer = zjistinv(checked, where, true);
    EXPECT_EQ(answer.letter, 'N') << "an https site never leads to plain http";
    EXPECT_TRUE(answer.problem.startsWith("Server aktualizací přesměroval na nepovolenou adresu"))
        << answer.problem.toStdString();

    secure.unmark("veverizeve.ver", "redirect");
    where.location.chop(1); // "…/soubory" as a plant may type it
    EXPECT_EQ(zjistinv(checked, where, false).letter, 'A');
}

TEST_F(VersionCheck, TheVersionFileIsBoundedInTimeAndSize) {
    server.publish("veverizeve.ver", "x");
    // The trickle never stalls for a second, so only the two-second total time-out set below can
    // end the fetch.
    server.mark("veverizeve.ver", "trickle"); // a byte every 0.2 s: never a stall of 1 s
    UpdateSite where = site();
    where.versionTimeoutSeconds = 2;
    QElapsedTimer waited;
    waited.start();
    VersionAnswer answer = zjistinv(fetcher, where, true);
    // The wait is bounded by that total, with some margin.
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.startsWith("Server aktualizací neodpověděl včas"))
        << answer.problem.toStdString();

    server.unmark("veverizeve.ver", "trickle");
    publishVersion("velmora.exe 2026-01-01 00:00:00.000",
                   QByteArray(maxVersionFileBytes, '#') + "\r\n");
    answer = zjistinv(fetcher, where, true);
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.startsWith("Soubor na serveru aktualizací je větší"))
        << answer.problem.toStdString();
    // An over-large version file is not kept in the program folder.
    EXPECT_FALSE(has("veverizeve.ver"));
}

TEST_F(VersionCheck, TheMenuCommandStartsOnlyTheBytesItChecked) {
    startOnTheUpdateServer();
    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // Someone writes over the fetched file, in place and by a new file put in its place,
    // while the user reads that the update begins.
    int changed = 0;
    // The information box comes after the setup program was checked and before it is started, so
    // the hook changes the fetched file in that gap.
    boxes.onInformation = [&changed](const QString&) {
        for (const QString& fetchedInto : fetchFolders()) {
            const QString path = QDir::temp().filePath(fetchedInto + "/veverizeve.exe");
            QFile overwritten(path);
            if (overwritten.open(QIODevice::WriteOnly))
                overwritten.write("#!/bin/sh\necho something else\n");
            overwritten.close();
            QFile replacement(path + ".new");
            replacement.open(QIODevice::WriteOnly);
            replacement.write("#!/bin/sh\necho a third thing\n");
            replacement.close();
            // Counts one for each folder where the fetched file was replaced by a new file.
            changed += QFile::remove(path) && QFile::rename(path + ".new", path);
        }
    };
    trigger(*form, "Kontrolanovverze1");
    boxes.onInformation = nullptr;
    // One fetch folder existed while the box was shown.
    EXPECT_EQ(changed, 1) << "the fetched file was there to be changed";
    ASSERT_EQ(desktop.started.size(), 1);
    EXPECT_EQ(desktop.startedContents, QByteArrayList{setupProgram})
        << "what starts is what was checked";
    EXPECT_FALSE(form->isVisible());
}

// A forged setup program with a checksum to match is never started from the menu either.
TEST_F(VersionCheck, TheMenuCommandRefusesAForgedSetupProgram) {
    startOnTheUpdateServer();
    publishSetup(setupProgram);
    const QByteArray forged = "#!/bin/sh\necho forged\n";
    // The checksum and signature recorded by publishSetup belong to the true program, and the
    // server now serves the forged one.
    server.publish("veverizeve.exe", forged);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000",
                   "sha256 " +
                       QCryptographicHash::hash(forged, QCryptographicHash::Sha256).toHex() +
                       "\r\n" + setupSignature + "\r\n");
    trigger(*form, "Kontrolanovverze1");
    EXPECT_TRUE(desktop.started.isEmpty());
    ASSERT_FALSE(boxes.errors.isEmpty());
    // The forged program's own checksum matches, so the refusal comes from the signature.
    EXPECT_EQ(boxes.errors.last(),
              "Chyba připojení. \nPodpis staženého instalačního programu neodpovídá veřejnému "
              "klíči aktualizací (UpdatePublicKey); nebyl spuštěn.");
    EXPECT_TRUE(form->isVisible());
}

TEST_F(VersionCheck, TheMenuCommandTellsACancelOrAFailedStart) {
    startOnTheUpdateServer();
    const QStringList& started = desktop.started;
    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // After 600 ms, the timer cancels any visible progress dialog while the trickled setup program
    // is still arriving.
    QTimer::singleShot(600, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(window);
                progress && progress->isVisible())
                progress->cancel();
    });
    server.mark("veverizeve.exe", "trickle");
    trigger(*form, "Kontrolanovverze1");
    EXPECT_EQ(boxes.informations.last(),
              "Stahování nové verze bylo zrušeno; program zůstává, jak je.");
    EXPECT_TRUE(started.isEmpty());

    // A setup program the desktop cannot start ends nothing.
    server.unmark("veverizeve.exe", "trickle");
    // The desktop now reports that the start failed.
    desktop.startSucceeds = false;
    trigger(*form, "Kontrolanovverze1");
    // The start was attempted and recorded, even though it failed.
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(boxes.errors.last().startsWith("Instalační program "));
    EXPECT_TRUE(boxes.errors.last().endsWith(
        "veverizeve.exe se nepodařilo spustit; program zůstává, jak je."))
        << boxes.errors.last().toStdString();
    // A failed start leaves the window open.
    EXPECT_TRUE(form->isVisible());
}

TEST(MessageBoxes, ACarriageReturnBreaksTheLine) {
    EXPECT_EQ(boxText("Nyní bude aktualizován program Velmora. \rBude proveden restart "
                      "programu!"),
              "Nyní bude aktualizován program Velmora. \nBude proveden restart programu!");
    // Each of "\r\n", "\n" and a lone "\r" becomes one "\n", so "a\r\nb\nc\rd" becomes
    // "a\nb\nc\nd".
    EXPECT_EQ(boxText("a\r\nb\nc\rd"), "a\nb\nc\nd");
}

} // namespace
