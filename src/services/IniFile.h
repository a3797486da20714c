#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// One INI file read a key at a time; sections and keys match without regard to case.
// Every read opens and closes the file, so another program's change is seen at once.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }

    // The value without surrounding blanks; `fallback` when the file, section or key is
    // missing. A key present with an empty value gives the empty text.
    QString read(const QString& section, const QString& key, const QString& fallback) const;
    // Sets keys of one section and saves, keeping every other section and key as it was.
    // Throws Error naming the file when it cannot be written.
    void write(const QString& section, const QList<QPair<QString, QString>>& values) const;

private:
    QString m_path;
};

// A value of an INI file's content, as IniFile::read gives it.
QString iniValue(const QByteArray& content, const QString& section, const QString& key,
                 const QString& fallback);

// The text of an INI file with keys of one section set: a key that is there gets its new
// value after its own "=" and spacing; a missing key is added at the end of its section
// (as "key=value"), a missing section at the end of the file. Every other byte stays as
// it was, comments, blank lines and line ends included. Names match without case.
QByteArray updateIniText(const QByteArray& text, const QByteArray& section,
                         const QList<QPair<QByteArray, QByteArray>>& values);

} // namespace velmora
