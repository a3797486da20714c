#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <services/Error.h>
#include <services/Fetcher.h>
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
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UpdateServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString location() const {
        return QStringLiteral("%1://127.0.0.1:%2/soubory/")
            .arg(m_https ? "https" : "http")
            .arg(m_port);
    }
    QString caFile() const { return m_keys.filePath("cert.pem"); }
    void publish(const QString& name, const QByteArray& content) {
        QFile file(m_files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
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
    int m_port = 0;
};

const QByteArray setupProgram = "#!/bin/sh\necho installing\n";

class VersionCheck : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        ASSERT_FALSE(server.location().endsWith(":0/soubory/")) << "the HTTP server did not start";
        setProgramFolder(work.programPath());
        folder = fileProgramPath();
        installProgram(QDateTime(QDate(2025, 6, 10), QTime(12, 34, 57))); // read as :56
    }
    void TearDown() override { setProgramFolder({}); }

    void installProgram(const QDateTime& time) {
        QFile program(folder + "velmora.exe");
        program.open(QIODevice::WriteOnly);
        program.write("installed");
        program.close(); // written first: closing would touch the time again
        program.open(QIODevice::Append);
        program.setFileTime(time, QFileDevice::FileModificationTime);
    }
    // The plant's test site: plain http, allowed with a published checksum.
    UpdateSite site() const {
        UpdateSite site{server.location(), "veverizeve", "velmora.exe", folder + "velmora.exe",
                        folder};
        site.allowHttp = true;
        return site;
    }
    // Publishes the setup program; the version file published next carries its checksum.
    void publishSetup(const QByteArray& content) {
        server.publish("veverizeve.exe", content);
        setupSum = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    }
    void publishVersion(const QByteArray& secondLine, const QByteArray& more = {}) {
        const QByteArray third =
            more.isEmpty() && !setupSum.isEmpty() ? "sha256 " + setupSum + "\r\n" : more;
        server.publish("veverizeve.ver", "Velmora\r\n" + secondLine + "\r\n" + third);
    }
    // The main window on shared settings that name the test site (plain http allowed), with
    // short network time-outs and the program file installed above.
    void startOnTheUpdateServer() {
        work.writeSettings(database.params(), "DU",
                           "UpdateURL=" + server.location() + "\r\nUpdateAllowHttp=1\r\n");
        start();
        form->setVersionCheck(std::make_unique<CurlFetcher>(2, 1), folder + "velmora.exe");
    }
    QChar check(bool fetchSetup = false) { return zjistinv(fetcher, site(), fetchSetup).letter; }
    bool has(const char* name) const { return QFile::exists(folder + name); }
    QByteArray read(const char* name) const {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    UpdateServer server;
    CurlFetcher fetcher{2, 1};
    QString folder;
    QByteArray setupSum;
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
    for (const auto& c : cases) {
        publishVersion(c.line);
        EXPECT_EQ(check(), QChar(c.answer)) << c.what;
    }
    EXPECT_EQ(read("verze.log"), "Verze programu: 2025-06-10 12:34:56\r\n"
                                 "Verze internet: 2025-07-01 08:00:00\r\n");
    QFile::remove(folder + "velmora.exe");
    publishVersion("velmora.exe 2020-01-01 00:00:00.000");
    EXPECT_EQ(check(), 'A') << "no installed program file: every build is newer";
}

TEST_F(VersionCheck, NoVersionFileMeansNoNewVersion) {
    const QByteArray stale = "Velmora\r\nvelmora.exe 2099-01-01 00:00:00.000\r\n";
    for (const char* status : {"404", "500", ""}) {
        QFile::remove(folder + "verze.log");
        QFile(folder + "veverizeve.ver").open(QIODevice::WriteOnly); // a stale copy
        if (*status) {
            server.publish("veverizeve.ver", stale);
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
    nobody.location = "http://127.0.0.1:1/soubory/";
    EXPECT_EQ(zjistinv(fetcher, nobody, true).letter, 'N');
    EXPECT_FALSE(has("verze.log"));
}

TEST_F(VersionCheck, AProgramFolderThatCannotBeWrittenIsNamed) {
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    UpdateSite nowhere = site();
    nowhere.folder = work.filePath("chybi/"); // no such folder: nothing can be written there
    const VersionAnswer answer = zjistinv(fetcher, nowhere, true);
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.contains("chybi")) << answer.problem.toStdString();
}

TEST_F(VersionCheck, AVersionFileOfOneLineIsAnError) {
    server.publish("veverizeve.ver", "jen jeden řádek\r\n");
    EXPECT_THROW(check(), Error);
    EXPECT_FALSE(has("verze.log"));
}

TEST_F(VersionCheck, OnlyAWholeSetupProgramIsKept) {
    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    for (const char* how : {"404", "500", "cut"}) {
        QFile::remove(folder + "veverizeve.exe");
        const bool cut = QByteArray(how) == "cut";
        server.mark("veverizeve.exe", cut ? "cut" : "status", cut ? "" : how);
        const VersionAnswer answer = zjistinv(fetcher, site(), true);
        EXPECT_EQ(answer.letter, 'E') << how;
        EXPECT_FALSE(has("veverizeve.exe")) << how << ": no partial file";
        QStringList leftovers = QDir(folder).entryList(QDir::Files);
        leftovers.removeAll("velmora.exe");
        leftovers.removeAll("verze.log");
        leftovers.removeAll("veverizeve.ver");
        EXPECT_EQ(leftovers, QStringList{}) << how << ": no temporary file left";
        server.unmark("veverizeve.exe", cut ? "cut" : "status");
    }
}

TEST_F(VersionCheck, ThePublishedChecksumGuardsTheSetupProgram) {
    server.publish("veverizeve.exe", setupProgram);
    const QByteArray sum =
        QCryptographicHash::hash(setupProgram, QCryptographicHash::Sha256).toHex();
    publishVersion("velmora.exe 2026-01-01 00:00:00.000", "sha256 " + sum.toUpper() + "\r\n");
    EXPECT_EQ(zjistinv(fetcher, site(), true).letter, 'A');
    EXPECT_EQ(read("veverizeve.exe"), setupProgram);
    EXPECT_TRUE(QFile(folder + "veverizeve.exe").permissions() & QFile::ExeOwner);

    QFile::remove(folder + "veverizeve.exe");
    publishVersion("velmora.exe 2026-01-01 00:00:00.000", "sha256 " + QByteArray(64, 'a') + "\r\n");
    const VersionAnswer answer = zjistinv(fetcher, site(), true);
    EXPECT_EQ(answer.letter, 'E');
    EXPECT_TRUE(answer.problem.contains("kontrolnímu součtu"));
    EXPECT_FALSE(has("veverizeve.exe"));
}

TEST_F(VersionCheck, CancellingTheSetupFetchLeavesNothing) {
    publishSetup(QByteArray(200000, 'x'));
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    const VersionAnswer answer =
        zjistinv(fetcher, site(), true, [](qint64 received, qint64) { return received == 0; });
    EXPECT_EQ(answer.letter, 'E');
    EXPECT_TRUE(answer.cancelled);
    EXPECT_TRUE(answer.problem.startsWith("Stahování bylo zrušeno."))
        << answer.problem.toStdString();
    EXPECT_FALSE(has("veverizeve.exe"));
    EXPECT_EQ(QDir(folder).entryList({"*.exe.*", "*veverizeve.exe*"}, QDir::Files), QStringList{});
}

TEST_F(VersionCheck, AStalledServerEndsTheWaitSoon) {
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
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

    publishVersion("velmora.exe 2020-01-01 00:00:00.000");
    checkForUpdate();
    EXPECT_EQ(boxes.informations.last(), "Není nová verze.  ");

    setupSum = QByteArray(64, 'a');
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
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
    seasonSelector(*form)->setValue(2027);
    checkForUpdate();
    EXPECT_EQ(boxes.informations.last(),
              "Nyní bude aktualizován program Velmora. \rBude proveden restart programu!");
    EXPECT_EQ(started, QStringList{folder + "veverizeve.exe /DIR=\"" + folder + "\""});
    EXPECT_FALSE(form->isVisible()) << "the program ends for the setup to replace it";
    EXPECT_TRUE(work.readProgramFile("velmora.ini").contains("RxSpinEditROKS_Value=2027"))
        << "closing stored the form state";
}

// Downloaded code is started only from a site it can be trusted from: https with its
// certificate checked, or plain http where the plant allows it, with a matching checksum.
TEST_F(VersionCheck, TheSetupProgramComesOnlyFromATrustedSite) {
    UpdateServer secure(true);
    CurlFetcher checked{2, 1, secure.caFile()};
    const QByteArray sum =
        QCryptographicHash::hash(setupProgram, QCryptographicHash::Sha256).toHex();
    for (UpdateServer* at : {&server, &secure})
        at->publish("veverizeve.exe", setupProgram);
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
        {"http allowed, no checksum", false, true, "", 'E', "Přes nešifrované http"},
        {"http allowed, checksum", false, true, "sha256 " + sum, 'A', ""},
        {"https, no checksum", true, false, "", 'A', ""},
        {"https, checksum in capitals", true, false, "SHA256 " + sum.toUpper(), 'A', ""},
        {"https, a colon after sha256", true, false, "sha256: " + sum, 'E', "Třetí řádek"},
        {"https, 63 digits", true, false, "sha256 " + sum.left(63), 'E', "Třetí řádek"},
        {"https, the word alone", true, false, "Sha256", 'E', "Třetí řádek"},
        {"https, a note on the third line", true, false, "poznámka", 'A', ""},
    };
    for (const auto& c : cases) {
        QFile::remove(folder + "veverizeve.exe");
        UpdateServer& at = c.https ? secure : server;
        at.publish("veverizeve.ver",
                   "Velmora\r\nvelmora.exe 2026-01-01 00:00:00.000\r\n" + c.third + "\r\n");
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
        EXPECT_EQ(has("veverizeve.exe"), c.letter == 'A') << c.what;
    }
}

TEST_F(VersionCheck, ACertificateThatDoesNotCheckOutOrADowngradeIsTold) {
    UpdateServer secure(true);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    UpdateSite where = site();
    where.location = secure.location();
    secure.publish("veverizeve.ver", "Velmora\r\nvelmora.exe 2026-01-01 00:00:00.000\r\n");
    VersionAnswer answer = zjistinv(fetcher, where, true); // the system's authorities only
    EXPECT_EQ(answer.letter, 'N');
    EXPECT_TRUE(answer.problem.startsWith("Certifikát serveru aktualizací není platný"))
        << answer.problem.toStdString();
    EXPECT_FALSE(has("verze.log"));

    CurlFetcher checked{2, 1, secure.caFile()};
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
    server.mark("veverizeve.ver", "trickle"); // a byte every 0.2 s: never a stall of 1 s
    UpdateSite where = site();
    where.versionTimeoutSeconds = 2;
    QElapsedTimer waited;
    waited.start();
    VersionAnswer answer = zjistinv(fetcher, where, true);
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
    EXPECT_FALSE(has("veverizeve.ver"));
}

TEST_F(VersionCheck, TheMenuCommandTellsACancelAndStartsOnlyTheFileItChecked) {
    startOnTheUpdateServer();
    const QStringList& started = desktop.started;
    publishSetup(setupProgram);
    publishVersion("velmora.exe 2026-01-01 00:00:00.000");
    // Someone swaps the file while the user reads that the update begins.
    boxes.onInformation = [this](const QString&) {
        QFile swapped(folder + "veverizeve.exe");
        swapped.open(QIODevice::WriteOnly);
        swapped.write("#!/bin/sh\necho something else\n");
    };
    trigger(*form, "Kontrolanovverze1");
    boxes.onInformation = nullptr;
    EXPECT_TRUE(started.isEmpty());
    ASSERT_FALSE(boxes.errors.isEmpty());
    EXPECT_EQ(boxes.errors.last(), "Chyba připojení. \nInstalační program se od stažení změnil; "
                                   "nebyl spuštěn.");
    EXPECT_TRUE(form->isVisible());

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
    desktop.startSucceeds = false;
    trigger(*form, "Kontrolanovverze1");
    EXPECT_EQ(started, QStringList{folder + "veverizeve.exe /DIR=\"" + folder + "\""});
    EXPECT_EQ(boxes.errors.last(), "Instalační program " + folder +
                                       "veverizeve.exe se nepodařilo spustit; program zůstává, "
                                       "jak je.");
    EXPECT_TRUE(form->isVisible());
}

TEST(MessageBoxes, ACarriageReturnBreaksTheLine) {
    EXPECT_EQ(boxText("Nyní bude aktualizován program Velmora. \rBude proveden restart "
                      "programu!"),
              "Nyní bude aktualizován program Velmora. \nBude proveden restart programu!");
    EXPECT_EQ(boxText("a\r\nb\nc\rd"), "a\nb\nc\nd");
}

} // namespace
