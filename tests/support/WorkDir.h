#pragma once
#include <db/Connection.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

// A working directory for one test, inside a fresh folder whose root takes the shared
// settings file ("..\tarkon05.ini" seen from the working directory), with a program
// folder of its own for velmora.ini. The previous working directory comes back at the end.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();

    QString path() const { return m_root.filePath(QStringLiteral("work")); }
    QString filePath(const QString& name) const { return QDir(path()).filePath(name); }
    QByteArray readFile(const QString& name) const;
    QString programPath() const { return m_root.filePath(QStringLiteral("program")); }
    QByteArray readProgramFile(const QString& name) const;
    void writeProgramFile(const QString& name, const QByteArray& content);
    void writeFile(const QString& name, const QByteArray& content);
    void writeSettings(const QByteArray& content);
    // Settings that lead to the given database as user root; `more` adds lines of section
    // LogON ("UpdateURL=…\r\n").
    void writeSettings(const velmora::db::ConnectionParams& params, const QString& cisloPC = "DU",
                       const QString& more = {});

private:
    QTemporaryDir m_root;
    QString m_previous;
};
