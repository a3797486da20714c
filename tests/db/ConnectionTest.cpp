#include "support/TestDatabase.h"

#include <db/Connection.h>
#include <services/Error.h>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::db::Connection;

namespace {

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

const QString hostileTexts[] = {
    QStringLiteral("O'Brien"),
    QStringLiteral("''"),
    QStringLiteral("a\\'b"),
    QStringLiteral("ends in a backslash\\"),
    QStringLiteral("\\"),
    QStringLiteral("x'); delete from pp_vu; -- "),
    QStringLiteral("\"double\" quotes"),
    QStringLiteral("line\r\nbreaks\tand tab"),
    QString::fromUtf8("Žluťoučký kůň úpěl ďábelské ódy – „Ř“ € §"),
    QString::fromLatin1("nul\0inside", 10),
    QStringLiteral("ctrl-z \x1a end"),
};

TEST(TextLiterals, EveryValueArrivesUnchangedWhateverTheServerMode) {
    TestDatabase database;
    Connection& connection = database.other();
    database.execute("create table t (v text)");
    database.addLot(2025, 1, "25-100-00001"); // what an injected delete would take
    for (const char* mode : {"DEFAULT", "'NO_BACKSLASH_ESCAPES'"}) {
        database.execute(QStringLiteral("set session sql_mode = %1").arg(QLatin1String(mode)));
        for (const QString& text : hostileTexts) {
            database.execute("delete from t");
            connection.execute("insert into t values (" + connection.quote(text) + ")");
            EXPECT_EQ(database.value("select v from t"), text)
                << mode << ": " << text.toStdString();
            EXPECT_EQ(database.value("select \"" + connection.escape(text, u'"') + "\""), text)
                << mode << " in double quotes: " << text.toStdString();
        }
    }
    EXPECT_EQ(database.count("pp_vu"), 1);
}

TEST(TextLiterals, CharactersOutsideCp1250AreRefusedByName) {
    TestDatabase database;
    struct {
        QString text;
        QString named;
    } cases[] = {
        {QString::fromUtf8("Жито"), QStringLiteral("U+0416")},
        {QString::fromUtf8("ok ✓"), QStringLiteral("U+2713")},
        {QString::fromUtf8("seed 🌾"), QStringLiteral("U+1F33E")},
        {QString::fromUtf8("ÿ"), QStringLiteral("U+00FF")},
    };
    for (const auto& c : cases) {
        const QString message = errorOf([&] { database.other().quote(c.text); });
        EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        EXPECT_TRUE(message.contains("cp1250")) << message.toStdString();
        EXPECT_FALSE(errorOf([&] { database.execute("select '" + c.text + "'"); }).isEmpty());
    }
}

TEST(Batches, StopAtTheFirstFailingStatementAndKeepWhatRanBefore) {
    TestDatabase database;
    const QString message = errorOf([&] {
        database.execute("insert into sklmista set misto='A1', kod='K1';\r\n"
                         "insert into no_such_table set x=1;\r\n"
                         "insert into sklmista set misto='A2', kod='K2';");
    });
    EXPECT_TRUE(message.contains("no_such_table")) << message.toStdString();
    EXPECT_EQ(database.value("select group_concat(misto) from sklmista"), "A1");
    // The connection is usable after the failure.
    EXPECT_EQ(database.value("select 1"), "1");
}

TEST(Batches, QueryReturnsTheFirstResultWithRows) {
    TestDatabase database;
    const db::ResultSet rows =
        database.query("set @x = 41; select @x + 1 as answer; select 'later'");
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.text(0, rows.fieldIndex("ANSWER")), "42");
    const QString failing = errorOf([&] { database.query("select 1; select * from missing_t"); });
    EXPECT_TRUE(failing.contains("missing_t"));
}

TEST(Batches, ReadsInOneWaitEachKeepTheirRowsOrTheErrorTheServerGave) {
    TestDatabase database;
    std::vector<Connection::Read> reads = database.other().readAll(
        {"select 1 as a", "select * from missing_t", "set @x = 2; select @x + 1; select 9"});
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].take().text(0, 0), "1");
    EXPECT_TRUE(errorOf([&] { reads[1].take(); }).contains("missing_t"));
    EXPECT_EQ(reads[2].take().text(0, 0), "3") << "sent after the refusal; its first rows";
}

TEST(Connecting, AConnectionNeverOpenedOrClosedFailsEveryCommand) {
    TestDatabase database;
    Connection connection;
    connection.setParams(database.params());
    EXPECT_EQ(errorOf([&] { connection.query("select 1"); }), "Spojení s databází není otevřené.");
    connection.open();
    connection.close();
    EXPECT_EQ(errorOf([&] { connection.execute("do 1"); }), "Spojení s databází není otevřené.")
        << "a connection closed on purpose is not opened again by itself";
}

TEST(Connecting, PortSettingGivesTheTcpPortOrIsRefused) {
    struct {
        const char* setting;
        std::optional<unsigned> port;
    } cases[] = {{"3407", 3407u},
                 {" 3407 ", 3407u},
                 {"", 3306u},
                 {"0", 3306u},
                 {"65535", 65535u},
                 {"88742", std::nullopt},
                 {"65536", std::nullopt},
                 {"-1", std::nullopt},
                 {"+5", std::nullopt},
                 {"abc", std::nullopt},
                 {"33 06", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(db::tcpPort(c.setting), c.port) << '"' << c.setting << '"';
}

TEST(Connecting, PortsThatAreNoTcpPortAreRefusedWithoutConnecting) {
    for (const char* port : {"88742", "65536", "-1", "abc"}) {
        Connection connection;
        connection.setParams({"127.0.0.1", port, "tarkon", "TARKON", "secret"});
        const QString message = errorOf([&] { connection.open(); });
        EXPECT_TRUE(message.contains("od 0 do 65535")) << port << ": " << message.toStdString();
        EXPECT_FALSE(connection.isOpen());
    }
}

TEST(Connecting, EmptyOrZeroPortDialsTheDefaultPort) {
    // Nothing of the tests listens on 3306; what matters is that the port is not refused.
    for (const char* port : {"", "0"}) {
        Connection connection;
        connection.setParams({"127.0.0.1", port, "tarkon", "TARKON", "secret"});
        const QString message = errorOf([&] { connection.open(); });
        EXPECT_TRUE(message.contains("127.0.0.1:3306")) << port << ": " << message.toStdString();
    }
}

TEST(Connecting, RefusedLoginNeverShowsThePassword) {
    TestDatabase database;
    const QString password = QStringLiteral("QrVlex-52c7");
    database.execute("create or replace user 'velmora_t'@'127.0.0.1' identified by 'right-one'");
    Connection connection;
    db::ConnectionParams params = database.params();
    params.user = "velmora_t";
    params.password = password;
    connection.setParams(params);
    const QString message = errorOf([&] { connection.open(); });
    database.execute("drop user 'velmora_t'@'127.0.0.1'");
    EXPECT_TRUE(message.contains("Access denied")) << message.toStdString();
    EXPECT_FALSE(message.contains(password));
}

} // namespace
