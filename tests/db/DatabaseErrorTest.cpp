/*
 * Checks how database error numbers become text for the user. The first test calls
 * databaseErrorText and isConnectionLoss directly with a fixed table of numbers. The second
 * provokes real server and client errors through a Connection against a TestDatabase, including a
 * refused login, an unknown host, a closed port, a value that is too long and a lock wait that
 * times out. It then checks the number and message of each thrown DatabaseError. Database changes
 * made only for one case are undone before the test moves on.
 */
#include "support/TestDatabase.h"

#include <db/Connection.h>
#include <db/DatabaseError.h>

#include <gtest/gtest.h>
#include <thread>

using namespace velmora;
using velmora::db::Connection;
using velmora::db::DatabaseError;

namespace {

// Several numbers share one sentence, so the table pins the wording for each number on its own.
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
        {2005, "Databázový server uvedený ve sdíleném nastavení nelze v síti najít: jeho jméno "
               "neexistuje nebo ho síť nezná. Zkontrolujte jméno serveru v nastavení, případně "
               "zavolejte správci sítě."},
        {1044, "Přihlašovací jméno ze sdíleného nastavení nemá přístup k databázi uvedené v "
               "nastavení, nebo taková databáze na serveru není. Zavolejte správci databáze, aby "
               "jménu přidělil práva k databázi nebo opravil její název v nastavení."},
        {1130, "Databázový server nepřijímá připojení z tohoto počítače. Zavolejte správci "
               "databáze, aby tomuto počítači přístup povolil."},
        {1129, "Databázový server zablokoval tento počítač po mnoha nepovedených pokusech o "
               "připojení. Zavolejte správci databáze: odblokuje ho příkazem FLUSH HOSTS "
               "(mariadb-admin flush-hosts)."},
        {1040, "Databázový server má obsazena všechna spojení, která dovoluje. Zkuste to prosím "
               "znovu za chvíli; trvá-li to, zavolejte správci databáze."},
        {2026, "Šifrované spojení (TLS/SSL) s databázovým serverem se nepodařilo navázat. "
               "Zavolejte správci databáze: šifrování serveru a této stanice si neodpovídá."},
        {2059, "Přihlašovací jméno ze sdíleného nastavení používá způsob ověření, pro který tato "
               "stanice nemá zásuvný modul. Zavolejte správci databáze, aby jménu nastavil jiný "
               "způsob ověření nebo na stanici modul doinstaloval."},
        {2061, "Přihlašovací jméno ze sdíleného nastavení se smí přihlásit jen šifrovaným "
               "spojením (ověření caching_sha2_password), spojení se serverem však šifrované "
               "není. Zavolejte správci databáze, aby jménu nastavil jiný způsob ověření nebo "
               "zapnul šifrování."},
    };
    // For 1049 the expected text is its Czech sentence, a newline, and then "(server
    // db.plant:3306: Original text; chyba 1049)".
    for (const auto& c : cases) {
        const QString text = db::databaseErrorText(c.code, "Original text", "db.plant:3306");
        EXPECT_EQ(text, QString::fromUtf8(c.sentence) +
                            "\n(server db.plant:3306: Original text; chyba " +
                            QString::number(c.code) + ")")
            << c.code;
    }
    // Numbers outside the table get the server's text back unchanged, with no second line and no
    // address.
    for (unsigned other : {1064u, 1146u, 1062u})
        EXPECT_EQ(db::databaseErrorText(other, "You have an error", "db.plant:3306"),
                  "You have an error")
            << "others keep the server's text";
    EXPECT_TRUE(db::isConnectionLoss(2013));
    // 2003 still counts as unreachable in the live test below, but not as a lost connection.
    EXPECT_FALSE(db::isConnectionLoss(2003)) << "no session was ever made";
}

// Returns the DatabaseError that the command throws. Any other exception escapes to the test.
DatabaseError errorOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const DatabaseError& error) {
        return error;
    }
    // ADD_FAILURE does not stop the test, so a code-0 error is returned and the caller's checks
    // fail instead of crashing.
    ADD_FAILURE() << "the command did not fail";
    return DatabaseError({}, 0, {});
}

TEST(DatabaseErrors, TheServerAndClientNumbersArriveWithTheirCzechText) {
    TestDatabase database;
    Connection connection;
    db::ConnectionParams params = database.adminParams();
    // The admin login is used here, so the server reports the database as missing rather than as
    // forbidden.
    params.database = "no_such_database";
    connection.setParams(params);
    EXPECT_EQ(errorOf([&] { connection.open(); }).code(), 1049u)
        << "a login with rights on every database learns that it is not there";

    // A login with rights on no database is only told that it may not use it: one the
    // administrator made but gave no rights, and the program's own login on a database
    // name that is not the plant's.
    database.execute(
        QStringLiteral("CREATE USER '%1_bez'@'%' IDENTIFIED BY 'heslo'").arg(database.name()));
    // A login that the test creates itself and never grants any rights.
    db::ConnectionParams withoutGrants = database.params();
    withoutGrants.user = database.name() + "_bez";
    withoutGrants.password = "heslo";
    // The program's own login, pointed at a database name it has no rights on.
    db::ConnectionParams otherDatabase = database.params();
    otherDatabase.database = "no_such_database";
    for (const db::ConnectionParams& login : {withoutGrants, otherDatabase}) {
        connection.setParams(login);
        const DatabaseError denied = errorOf([&] { connection.open(); });
        EXPECT_EQ(denied.code(), 1044u) << login.user.toStdString();
        EXPECT_TRUE(denied.message().startsWith("Přihlašovací jméno ze sdíleného nastavení nemá "
                                                "přístup k databázi uvedené v nastavení"))
            << denied.message().toStdString();
        // The server's own message is kept after the Czech sentence and names the requested
        // database.
        EXPECT_TRUE(denied.message().contains("to database '" + login.database + "'"))
            << "the server's own text: " << denied.message().toStdString();
    }
    // Dropped here so that the extra login does not outlive the test.
    database.execute(QStringLiteral("DROP USER '%1_bez'@'%'").arg(database.name()));

    // A server name no network knows: the .invalid names never resolve.
    params = database.params();
    // Names under .invalid never resolve, so the failure is a name lookup and not a refused
    // connection.
    params.server = "databaze.zavod.invalid";
    connection.setParams(params);
    const DatabaseError unknown = errorOf([&] { connection.open(); });
    EXPECT_EQ(unknown.code(), 2005u) << unknown.message().toStdString();
    EXPECT_TRUE(unknown.message().startsWith("Databázový server uvedený ve sdíleném nastavení "
                                             "nelze v síti najít"))
        << unknown.message().toStdString();
    // The address in the message ends with a colon followed by the port.
    EXPECT_TRUE(unknown.message().contains("databaze.zavod.invalid:"));

    params = database.params();
    params.port = "1"; // nothing listens there
    connection.setParams(params);
    const DatabaseError refused = errorOf([&] { connection.open(); });
    // Only unreachability is checked, so the test does not depend on the exact client number for a
    // refused connection.
    EXPECT_TRUE(db::isUnreachable(refused.code())) << refused.code();
    EXPECT_TRUE(refused.message().startsWith("K databázovému serveru se nelze připojit"));
    EXPECT_TRUE(refused.message().contains("127.0.0.1:1"));

    // The row is seeded through the helper, so the column already holds the three-character
    // maximum before the program's login writes.
    database.execute("create table short_t (v varchar(3)) engine=InnoDB; "
                     "insert into short_t values ('abc')");
    database.grantTable("short_t");
    // From here on the program's own login is used, with rights on short_t only.
    connection.setParams(database.params());
    connection.open();
    // Four characters into varchar(3) must fail with 1406 instead of being stored cut short.
    const DatabaseError tooLong = errorOf([&] {
        connection.execute("insert into short_t "
                           "values ('abcd')");
    });
    EXPECT_EQ(tooLong.code(), 1406u);
    EXPECT_TRUE(tooLong.message().startsWith("Zadaná hodnota je pro toto pole příliš dlouhá"));

    // Another workstation holds the row; this one gives up after a second.
    database.execute("start transaction; update short_t set v='x'");
    // Limits the wait to one second for this session only, so the test does not sit out the
    // server's default.
    connection.execute("set session innodb_lock_wait_timeout = 1");
    const DatabaseError waited = errorOf([&] { connection.execute("update short_t set v='y'"); });
    // Rolled back only after the error has been caught; releasing the lock sooner would let the
    // update succeed.
    database.execute("rollback");
    EXPECT_EQ(waited.code(), 1205u);
    EXPECT_TRUE(waited.message().startsWith("Záznam právě mění jiná pracovní stanice"));
    EXPECT_TRUE(waited.message().contains("Lock wait timeout exceeded"))
        << "the server's own text for the administrator";
}

} // namespace
