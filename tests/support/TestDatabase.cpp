#include "TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <stdexcept>

using velmora::db::Connection;
using velmora::db::ConnectionParams;

QString TestDatabase::port() {
    const QString value = qEnvironmentVariable("VELMORA_TEST_PORT");
    if (value.isEmpty())
        throw std::runtime_error(
            "VELMORA_TEST_PORT is not set: run the tests with scripts/test.sh");
    return value;
}

static ConnectionParams serverParams(const QString& port, const QString& database) {
    return {QStringLiteral("127.0.0.1"), port, database, QStringLiteral("root"), QString()};
}

// The program's login carries the database's name, so each test has its own; a password,
// as every plant's login has.
static const QString programPassword = QStringLiteral("zkouska-Velmora");

QStringList TestDatabase::programTables() {
    return {QStringLiteral("pp_vu"),       QStringLiteral("pp"),
            QStringLiteral("prihpre"),     QStringLiteral("sklpalety"),
            QStringLiteral("sklmista"),    QStringLiteral("historiem"),
            QStringLiteral("pp_vu_zmeny"), QStringLiteral("poradi_sezony")};
}

void TestDatabase::grantTable(const QString& table) {
    m_connection->execute(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.%2 TO '%1'@'%'")
            .arg(m_name, table));
}

TestDatabase::TestDatabase(const QString& serverPort) : m_port(serverPort) {
    static int serial = 0;
    m_name = QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    Connection server;
    server.setParams(serverParams(m_port, QString()));
    server.open();
    server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 DEFAULT "
                                  "CHARACTER SET cp1250")
                       .arg(m_name));
    m_connection = std::make_unique<Connection>();
    m_connection->setParams(serverParams(m_port, m_name));
    m_connection->open();
    // A test's own server is stopped and started again: the helper's next statement finds
    // a session ready, whatever kind it is.
    m_connection->setIdleCheck(std::chrono::milliseconds(0));
    QFile schema(QStringLiteral(VELMORA_SOURCE_DIR "/sql/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("sql/schema.sql cannot be read");
    m_connection->execute(QString::fromUtf8(schema.readAll()));
    // The change log, as the plant's administrator adds it; a test of a plant without it
    // drops the table.
    QFile audit(QStringLiteral(VELMORA_SOURCE_DIR "/sql/audit.sql"));
    if (!audit.open(QIODevice::ReadOnly))
        throw std::runtime_error("sql/audit.sql cannot be read");
    m_connection->execute(QString::fromUtf8(audit.readAll()));
    // The seasons' rows that sequence changes write, as the administrator adds them; a test
    // of a plant without them drops the table.
    QFile seasonLock(QStringLiteral(VELMORA_SOURCE_DIR "/sql/season_lock.sql"));
    if (!seasonLock.open(QIODevice::ReadOnly))
        throw std::runtime_error("sql/season_lock.sql cannot be read");
    m_connection->execute(QString::fromUtf8(seasonLock.readAll()));

    m_connection->execute(QStringLiteral("DROP USER IF EXISTS '%1'@'%'; CREATE USER '%1'@'%' "
                                         "IDENTIFIED BY '%2'")
                              .arg(m_name, programPassword));
    for (const QString& table : programTables())
        grantTable(table);
}

TestDatabase::~TestDatabase() {
    try {
        m_connection->execute(QStringLiteral("DROP DATABASE IF EXISTS %1; DROP USER IF EXISTS "
                                             "'%1'@'%'")
                                  .arg(m_name));
    } catch (...) {
    }
}

ConnectionParams TestDatabase::params() const {
    return {QStringLiteral("127.0.0.1"), m_port, m_name, m_name, programPassword};
}

ConnectionParams TestDatabase::adminParams() const { return serverParams(m_port, m_name); }

QString TestDatabase::value(const QString& sql) {
    const velmora::db::ResultSet rows = m_connection->query(sql);
    return rows.rowCount() ? rows.text(0, 0) : QString();
}

int TestDatabase::count(const QString& table) {
    return value(QStringLiteral("select count(*) from ") + table).toInt();
}

void TestDatabase::addCrate(int cislo, const QString& partiecela, const QString& zustatek,
                            const QString& puvzusta, const QString& misto) {
    execute(
        QStringLiteral("insert into sklpalety set cislo=%1, PARTIECELA=%2, ZUSTATEK=%3, "
                       "PUVZUSTA=%4, ZBYTEK=%3, MJ='kg', MISTO=%5")
            .arg(cislo)
            .arg(m_connection->quote(partiecela), zustatek, puvzusta, m_connection->quote(misto)));
}

void TestDatabase::addPlace(const QString& misto, const QString& kod, int pocetmist, int cislo) {
    execute(QStringLiteral("insert into sklmista set misto=%1, kod=%2, pocetmist=%3, cislo=%4")
                .arg(m_connection->quote(misto), m_connection->quote(kod))
                .arg(pocetmist)
                .arg(cislo));
}

int TestDatabase::addLot(int season, int poradi, const QString& partiecela,
                         const QString& extraSet) {
    execute(QStringLiteral("insert into pp_vu set ROKS=%1, PORADI=%2, PARTIECELA='%3', "
                           "PODNIK='123', PARTIE='2512345', NAZ_DRU='pšenice ozimá', "
                           "NAZ_ODRU='Julie', STUPEN='C1', NAZEVPODNI='ZD Kroměříž', "
                           "SUMAPP=20000, UZN_PLOCH=10, ODHAD_VYN=60, POZNAMKA='lot %3'")
                .arg(season)
                .arg(poradi)
                .arg(partiecela));
    const int id = value(QStringLiteral("select last_insert_id()")).toInt();
    // The test's own values replace the defaults above.
    if (!extraSet.isEmpty())
        execute(QStringLiteral("update pp_vu set %1 where id=%2").arg(extraSet).arg(id));
    return id;
}

void TestDatabase::loadDemoData(int lots, int season) {
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(VELMORA_SOURCE_DIR "/sql/demodata.py"),
                     QStringLiteral("--lots"), QString::number(lots), QStringLiteral("--seasons"),
                     QString::number(season)});
    if (!generator.waitForFinished(60000) || generator.exitCode() != 0)
        throw std::runtime_error("sql/demodata.py failed: " +
                                 generator.readAllStandardError().toStdString());
    // The connection sends the text in the database's own character set.
    QString data = QString::fromUtf8(generator.readAllStandardOutput());
    data.remove(QStringLiteral("SET NAMES utf8mb4;"));
    execute(data);
}
