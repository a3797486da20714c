#include "support/TestDatabase.h"

#include <db/Connection.h>
#include <db/DatabaseError.h>

#include <gtest/gtest.h>
#include <thread>

using namespace velmora;
using velmora::db::Connection;
using velmora::db::DatabaseError;

namespace {

TEST(DatabaseErrors, CommonNumbersReadAsCzechWithTheOriginalOnASecondLine) {
    const struct {
        unsigned code;
        const char* sentence; // the first line
    } cases[] = {
        {2002, "K databázovému serveru se nelze připojit: server neběží nebo není v síti "
               "dostupný."},
        {2003, "K databázovému serveru se nelze připojit: server neběží nebo není v síti "
               "dostupný."},
        {1045, "Databázový server odmítl přihlášení: jméno nebo heslo ve sdíleném nastavení "
               "neplatí."},
        {1049, "Databáze uvedená ve sdíleném nastavení na serveru není."},
        {2006, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {2013, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {2055, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {1053, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {4031, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {1927, "Spojení s databází bylo přerušeno. Zkuste to prosím znovu za chvíli."},
        {1205, "Záznam právě mění jiná pracovní stanice a čekání na něj vypršelo; nic nebylo "
               "uloženo. Zkuste to prosím znovu."},
        {1213, "Změna se střetla se změnou z jiné pracovní stanice; nic nebylo uloženo. Zkuste "
               "to prosím znovu."},
        {1406, "Zadaná hodnota je pro toto pole příliš dlouhá; nic nebylo uloženo."},
    };
    for (const auto& c : cases) {
        const QString text = db::databaseErrorText(c.code, "Original text", "db.plant:3306");
        EXPECT_EQ(text, QString::fromUtf8(c.sentence) +
                            "\n(server db.plant:3306: Original text; chyba " +
                            QString::number(c.code) + ")")
            << c.code;
    }
    for (unsigned other : {1064u, 1146u, 1062u})
        EXPECT_EQ(db::databaseErrorText(other, "You have an error", "db.plant:3306"),
                  "You have an error")
            << "others keep the server's text";
    EXPECT_TRUE(db::isConnectionLoss(2013));
    EXPECT_FALSE(db::isConnectionLoss(2003)) << "no session was ever made";
}

DatabaseError errorOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const DatabaseError& error) {
        return error;
    }
    ADD_FAILURE() << "the command did not fail";
    return DatabaseError({}, 0, {});
}

TEST(DatabaseErrors, TheServerAndClientNumbersArriveWithTheirCzechText) {
    TestDatabase database;
    Connection connection;
    // Root learns that the database is missing; a login with table grants only is told
    // it has no rights there.
    db::ConnectionParams params = database.adminParams();
    params.database = "no_such_database";
    connection.setParams(params);
    EXPECT_EQ(errorOf([&] { connection.open(); }).code(), 1049u);

    params = database.params();
    params.port = "1"; // nothing listens there
    connection.setParams(params);
    const DatabaseError refused = errorOf([&] { connection.open(); });
    EXPECT_TRUE(db::isUnreachable(refused.code())) << refused.code();
    EXPECT_TRUE(refused.message().startsWith("K databázovému serveru se nelze připojit"));
    EXPECT_TRUE(refused.message().contains("127.0.0.1:1"));

    connection.setParams(database.params());
    connection.open();
    database.execute("create table short_t (v varchar(3)) engine=InnoDB; "
                     "insert into short_t values ('abc')");
    database.grantTable("short_t");
    const DatabaseError tooLong = errorOf([&] {
        connection.execute("insert into short_t "
                           "values ('abcd')");
    });
    EXPECT_EQ(tooLong.code(), 1406u);
    EXPECT_TRUE(tooLong.message().startsWith("Zadaná hodnota je pro toto pole příliš dlouhá"));

    // Another workstation holds the row; this one gives up after a second.
    database.execute("start transaction; update short_t set v='x'");
    connection.execute("set session innodb_lock_wait_timeout = 1");
    const DatabaseError waited = errorOf([&] { connection.execute("update short_t set v='y'"); });
    database.execute("rollback");
    EXPECT_EQ(waited.code(), 1205u);
    EXPECT_TRUE(waited.message().startsWith("Záznam právě mění jiná pracovní stanice"));
    EXPECT_TRUE(waited.message().contains("Lock wait timeout exceeded"))
        << "the server's own text for the administrator";
}

} // namespace
