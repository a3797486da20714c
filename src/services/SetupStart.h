#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace velmora {

// A fetched setup program, held open from its check to its start, so that what starts is
// exactly what was checked: on Windows the file stays open with writing and deleting
// denied to everyone; on Linux its bytes are copied into a sealed memory file that nothing
// can change, which is checked and started itself.
class HeldSetup {
public:
    // Takes the file at `path` in `folder`, a private folder removed with this object.
    // Throws Error when the file cannot be held.
    static std::unique_ptr<HeldSetup> hold(const QString& path,
                                           std::unique_ptr<QTemporaryDir> folder);
    ~HeldSetup();
    HeldSetup(const HeldSetup&) = delete;
    HeldSetup& operator=(const HeldSetup&) = delete;

    // The held bytes, read through the held handle; throws Error when they cannot be read.
    QByteArray content() const;
    // What to start: names the held file itself while this object lives.
    QString startPath() const;
    // Where it was fetched to.
    const QString& fetchedPath() const { return m_fetched; }

private:
    HeldSetup(const QString& fetched, std::unique_ptr<QTemporaryDir> folder);

    QString m_fetched;
    std::unique_ptr<QTemporaryDir> m_folder;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

#ifdef _WIN32
// Starts a program with its command line's arguments as written (/DIR="C:\…\"), beside this
// one, inheriting none of its handles (no database socket); false when it did not start.
bool startProgramAlone(const QString& program, const QString& arguments);
#endif

} // namespace velmora
