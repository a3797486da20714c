#include <services/SetupStart.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <windows.h>

using namespace velmora;

namespace {

// While the update holds its checked setup program, no one can write over it, put
// another file in its place or delete it, and it still starts.
TEST(HeldSetup, CannotBeChangedWhileHeldAndStarts) {
    auto folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(folder->isValid());
    const QString path = folder->filePath("veverizeve.exe");
    // A real program to start: the Windows program itself, asked only for its usage.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/velmora.exe", path));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray content = original.readAll();
    original.close();
    const QString other = folder->filePath("other.exe");
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.write("MZ something else");
    otherFile.close();

    const std::unique_ptr<HeldSetup> setup = HeldSetup::hold(path, std::move(folder));
    QFile writer(path);
    EXPECT_FALSE(writer.open(QIODevice::ReadWrite)) << "written over in place";
    EXPECT_FALSE(QFile::remove(path)) << "deleted";
    EXPECT_FALSE(
        MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(other).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    MOVEFILE_REPLACE_EXISTING))
        << "replaced";
    EXPECT_EQ(setup->content(), content);
    EXPECT_EQ(QDir::fromNativeSeparators(setup->startPath()), path);
    EXPECT_TRUE(startProgramAlone(setup->startPath(), "--update-public-key"))
        << "the loader may read the held file";
}

} // namespace
