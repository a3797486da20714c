/*
 * Checks FileReplacement and overwriteFile on Windows. A file is replaced twice with nothing left
 * beside it. Opening over a read-only file throws Error and leaves the content as it was. A file
 * rewritten in place is cut to the new, shorter length.
 */
#include <services/Error.h>
#include <services/SafeFile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <windows.h>

using namespace velmora;

namespace {

// An unreadable file gives a marker instead of an empty array, so it cannot pass for empty
// content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Windows' own ways: a file replaced twice over (MoveFileEx refuses nothing that is there),
// one marked read-only kept, the trace file rewritten in place and shortened.
TEST(SafeFilesOnWindows, AFileIsReplacedWholeAReadOnlyOneIsKeptAndTheTraceIsRewritten) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("velmora.ini");
    // The second content is shorter, so any tail left from the first would show.
    for (const QByteArray& content :
         {QByteArray("[TForm1]\r\nA=1\r\n"), QByteArray("[TForm1]\r\n")}) {
        FileReplacement file(path);
        file.open();
        file.write(content);
        file.commit();
        EXPECT_EQ(contentOf(path), content);
    }
    // Hidden is included so a hidden temporary file left behind also fails the check.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"velmora.ini"})
        << "nothing left beside it";

    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    ASSERT_TRUE(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    FileReplacement refused(path);
    EXPECT_THROW(refused.open(), Error);
    EXPECT_EQ(contentOf(path), "[TForm1]\r\n");
    // Clears the attribute so QTemporaryDir can delete the folder when the test ends.
    SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);

    const QString trace = folder.filePath("a.txt");
    overwriteFile(trace, "SELECT 1\r\nFROM dual\r\n");
    overwriteFile(trace, "SELECT 2\r\n");
    EXPECT_EQ(contentOf(trace), "SELECT 2\r\n");
}

} // namespace
