#pragma once
// What the benchmarks share: the client library's bare calls, with any failure ending the run.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <mysql.h>

namespace velmora::bench {

inline void check(MYSQL* mysql, int result) {
    if (result != 0) {
        std::fprintf(stderr, "%s\n", mysql_error(mysql));
        std::exit(1);
    }
}

// Runs every statement of `sql`, dropping what they return.
inline void run(MYSQL* mysql, const QString& sql) {
    const QByteArray bytes = sql.toUtf8();
    check(mysql, mysql_real_query(mysql, bytes.constData(), bytes.size()));
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
        else
            check(mysql, int(mysql_errno(mysql)));
        const int next = mysql_next_result(mysql);
        check(mysql, next > 0 ? 1 : 0);
        if (next < 0)
            break;
    }
}

// root on the private server of scripts/bench.sh, several statements a command.
inline MYSQL* connect(unsigned port, const char* database) {
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) {
        std::fprintf(stderr, "out of memory\n");
        std::exit(1);
    }
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    if (!mysql_real_connect(mysql, "127.0.0.1", "root", "", database, port, nullptr,
                            CLIENT_MULTI_STATEMENTS)) {
        std::fprintf(stderr, "%s\n", mysql_error(mysql));
        std::exit(1);
    }
    return mysql;
}

inline QString fileText(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s cannot be read\n", path);
        std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
}

// Makes the program's folders in `root` and works in its "work" folder, with the shared
// settings naming root on `port` and `database`; `moreSettings` are further lines of LogON.
inline void workWithSettings(const QTemporaryDir& root, unsigned port, const char* database,
                             const QString& moreSettings = {}) {
    QDir(root.path()).mkdir(QStringLiteral("work"));
    QDir::setCurrent(root.filePath(QStringLiteral("work")));
    QFile settings(root.filePath(QStringLiteral("tarkon05.ini")));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[LogON]\nIP=127.0.0.1\nSQLport=%1\nUser=root\nPassword=\n"
                                  "Database=%2\n%3")
                       .arg(port)
                       .arg(QLatin1String(database), moreSettings)
                       .toUtf8());
}

} // namespace velmora::bench
