#include "support/FileSizeLimit.h"
#include "support/WorkDir.h"

#include <filter/FilterHistory.h>
#include <services/Error.h>
#include <services/IniFile.h>
#include <services/SafeFile.h>
#include <services/TraceFile.h>
#include <widgets/ColumnLayout.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// The files the program writes in the working directory or its own folder, each through
// the routine that writes it.
struct Writer {
    const char* name;
    std::function<void(const QString& path)> write;
};
const Writer writers[] = {
    {"a.txt", [](const QString&) { writeTraceFile({QStringLiteral("SELECT 1")}); }},
    {"velmora.slo", [](const QString& path) { writeColumnLayout(path, {}); }},
    {"velmora.Fi_",
     [](const QString&) {
         PridejFiltr(QStringLiteral("velmora"), QStringLiteral(" and PORADI > 5"),
                     QStringLiteral("pořadí > 5"));
     }},
    {"velmora.ini",
     [](const QString& path) {
         IniFile(path).write(QStringLiteral("TForm1"), {{QStringLiteral("FormVersion"), "0"}});
     }},
};

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message().toStdString();
    }
    return {};
}

// Someone who can write the folder points one of the program's files at a file of the
// user's: the program refuses to write and the file pointed at stays as it was.
TEST(SafeFiles, NoFileIsWrittenThroughASymbolicLink) {
    const WorkDir work;
    const QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("diplomka.docx"));
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own work");
        }
        const QString path = work.filePath(QString::fromLatin1(writer.name));
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(victim, path));

        const std::string error = errorOf([&] { writer.write(path); });
        EXPECT_NE(error.find("symbolický odkaz"), std::string::npos) << error;
        EXPECT_NE(error.find(writer.name), std::string::npos) << error;
        EXPECT_EQ(work.readFile(QString::fromLatin1(writer.name)), "the user's own work");
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), victim) << "the link itself is left alone";
        for (const QString& name : QDir(work.path()).entryList(QDir::Hidden | QDir::Files))
            EXPECT_FALSE(name.startsWith(u'.')) << "left behind: " << name.toStdString();
    }
}

// A file of someone else's the user may not write (in a folder the user may) is not
// replaced by a file of the user's.
TEST(SafeFiles, AFileTheUserMayNotWriteIsNotReplaced) {
    const WorkDir work;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString path = work.filePath(QString::fromLatin1(writer.name));
        QFile::remove(path);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("protected");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        EXPECT_NE(errorOf([&] { writer.write(path); }), "");
        EXPECT_EQ(work.readFile(QString::fromLatin1(writer.name)), "protected");
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
}

// velmora.ini carries an unsettled take-over: a write that fails half-way (a full disk)
// leaves the file as it was, and nothing of the attempt beside it.
TEST(SafeFiles, TheSettingsFileSurvivesAFullDiskDuringItsWrite) {
    const WorkDir work;
    const QString path = work.filePath(QStringLiteral("velmora.ini"));
    const QByteArray before = "[Prevzeti]\r\nPartie=25-100-00001\r\nStav=neovereno\r\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    std::string error;
    {
        const FileSizeLimit fullDisk(16);
        error = errorOf([&] {
            IniFile(path).write(QStringLiteral("TForm1"),
                                {{QStringLiteral("Poznamka"), QString(200, u'x')}});
        });
    }
    EXPECT_NE(error.find("velmora.ini"), std::string::npos) << error;
    EXPECT_EQ(work.readFile(QStringLiteral("velmora.ini")), before);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Hidden | QDir::Files),
              QStringList{QStringLiteral("velmora.ini")});
}

// The trace file is rewritten in place before each statement: a pipe put in its place
// must neither block the program nor take the statement.
TEST(SafeFiles, TheTraceFileIsWrittenOnlyIntoAPlainFile) {
    const WorkDir work;
    const QByteArray fifo = QFile::encodeName(work.filePath(QStringLiteral("a.txt")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const std::string error = errorOf([] { writeTraceFile({QStringLiteral("SELECT 1")}); });
    EXPECT_NE(error.find("a.txt nelze zapsat"), std::string::npos) << error;

    ::unlink(fifo.constData());
    writeTraceFile({QStringLiteral("SELECT 1"), QStringLiteral("FROM dual")});
    writeTraceFile({QStringLiteral("SELECT 2")});
    EXPECT_EQ(work.readFile(QStringLiteral("a.txt")), "SELECT 2\r\n") << "replaced, not appended";
}

} // namespace
