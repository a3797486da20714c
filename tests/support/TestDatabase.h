#pragma once
#include "QtPrinters.h"

#include <db/Connection.h>

#include <QString>
#include <QStringList>
#include <memory>

// A fresh database made from sql/schema.sql on the test server (VELMORA_TEST_PORT),
// dropped again at the end of the test, with a login of its own for the program that has
// only the table grants a plant's administrator gives (SELECT, INSERT, UPDATE, DELETE on
// the tables the program uses), not root's rights.
class TestDatabase {
public:
    TestDatabase() : TestDatabase(port()) {}
    // The same on the server at `serverPort` (a test's own server).
    explicit TestDatabase(const QString& serverPort);
    ~TestDatabase();

    static QString port();
    const QString& name() const { return m_name; }
    // The program's login: table grants only.
    velmora::db::ConnectionParams params() const;
    // The administrator's login (root), for a test that arranges what the program's
    // login may not (drops a table, revokes a grant).
    velmora::db::ConnectionParams adminParams() const;
    // The tables the program's login may read and write.
    static QStringList programTables();
    // Gives the program's login its rights on a table made after the database.
    void grantTable(const QString& table);
    // A second workstation, or the administrator arranging a test: its own connection to
    // the same database, as root.
    velmora::db::Connection& other() { return *m_connection; }

    void execute(const QString& sql) { m_connection->execute(sql); }
    velmora::db::ResultSet query(const QString& sql) { return m_connection->query(sql); }
    QString value(const QString& sql);
    int count(const QString& table);

    // A register row of a season with sensible figures; returns its id.
    int addLot(int season, int poradi, const QString& partiecela, const QString& extraSet = {});

    // The demo data the demo script loads (sql/demodata.py): `lots` lots of `season`.
    void loadDemoData(int lots, int season);

    // A crate of the stock; the crate sheet fills crates that exist.
    void addCrate(int cislo, const QString& partiecela, const QString& zustatek,
                  const QString& puvzusta = "0", const QString& misto = "SKLAD1");
    // A storage place: `pocetmist` crates fit; `cislo` occupies a single-crate place.
    void addPlace(const QString& misto, const QString& kod, int pocetmist, int cislo);

private:
    QString m_port;
    QString m_name;
    std::unique_ptr<velmora::db::Connection> m_connection;
};
