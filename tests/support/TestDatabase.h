#pragma once
#include "QtPrinters.h"

#include <db/Connection.h>

#include <QString>
#include <memory>

// A fresh database made from sql/schema.sql on the test server (VELMORA_TEST_PORT),
// dropped again at the end of the test.
class TestDatabase {
public:
    TestDatabase() : TestDatabase(port()) {}
    // The same on the server at `serverPort` (a test's own server).
    explicit TestDatabase(const QString& serverPort);
    ~TestDatabase();

    static QString port();
    const QString& name() const { return m_name; }
    velmora::db::ConnectionParams params() const;
    // A second workstation: its own connection to the same database.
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
