#include "support/TestDatabase.h"

#include <services/History.h>
#include <services/Platform.h>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    void set(const char* name, const QString& value) {
        remember(name);
        qputenv(name, value.toLocal8Bit()); // Windows reads it in its ANSI code page
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    }

private:
    void remember(const char* name) {
        m_saved.emplace_back(QByteArray(name),
                             qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// The version the history row carries: the build's, or on Windows the test program's own
// version resource (tests/WindowsTests.cmake), which the build's numbers cannot pass for.
#ifdef _WIN32
const QString programVersion = QStringLiteral("7.6.5.4");
#else
const QString programVersion = QStringLiteral("1.26.1.3");
#endif

LiteralEscaper escaperOf(db::Connection& connection) {
    return [&connection](const QString& text, QChar delimiter) {
        return connection.escape(text, delimiter);
    };
}

TEST(HistoryRecord, StatementHasTheSharedTablesIrregularShape) {
    TestDatabase database;
    Environment environment;
    environment.set("USERNAME", "anna");
    environment.set("COMPUTERNAME", "PC7");
    const QString sql = ZapisHistorieM("DU", "", "Velmora", "", escaperOf(database.other()));
    const QString dateTime = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    const QRegularExpression shape(
        QStringLiteral("^insert into historiem set modul = \"Velmora\", pc = \"DU\", stredisko = "
                       "\"\",datumcas = \"%1\",ipadr = \"[0-9.]*\", computeruser = \"anna\", "
                       "computername = \"PC7\",mdatumcas = \"%1\", mverze=\"%2\","
                       "misto=\"\";$")
            .arg(dateTime, QRegularExpression::escape(programVersion)));
    EXPECT_TRUE(shape.match(sql).hasMatch()) << sql.toStdString();
}

TEST(HistoryRecord, RowHoldsTheWorkstationAndBuild) {
    TestDatabase database;
    Environment environment;
    environment.set("USERNAME", "anna");
    environment.set("COMPUTERNAME", "PC7");
    database.execute(ZapisHistorieM("DU", "", "Velmora", "", escaperOf(database.other())));
    const db::ResultSet row = database.query(
        "select modul, pc, stredisko, ipadr, computeruser, computername, mverze, misto, "
        "timestampdiff(second, datumcas, now()), second(mdatumcas) % 2 from historiem");
    ASSERT_EQ(row.rowCount(), 1);
    const QStringList expected{"Velmora", "DU", "", LocalIP(), "anna", "PC7", programVersion, ""};
    for (int column = 0; column < expected.size(); ++column)
        EXPECT_EQ(row.text(0, column), expected[column]) << "column " << column;
    EXPECT_LE(row.integer(0, 8), 5) << "datumcas is the time of composing";
    EXPECT_EQ(row.integer(0, 9), 0) << "the program file time has even seconds";
}

TEST(HistoryRecord, QuotesAndBackslashesInValuesAreStoredAsTheyAre) {
    TestDatabase database;
    Environment environment;
    const QString user = QStringLiteral("O'Brien \"admin\" \\");
    const QString computer = QStringLiteral("PC\\\"); drop table pp_vu; -- \\");
    environment.set("USERNAME", user);
    environment.set("COMPUTERNAME", computer);
    for (const char* mode : {"DEFAULT", "'NO_BACKSLASH_ESCAPES'"}) {
        database.execute(QStringLiteral("set session sql_mode = %1; delete from historiem")
                             .arg(QLatin1String(mode)));
        database.execute(ZapisHistorieM("P\"C", "", "Velmora", "", escaperOf(database.other())));
        const db::ResultSet row =
            database.query("select computeruser, computername, pc from historiem");
        ASSERT_EQ(row.rowCount(), 1) << mode;
        EXPECT_EQ(row.text(0, 0), user) << mode;
        EXPECT_EQ(row.text(0, 1), computer) << mode;
        EXPECT_EQ(row.text(0, 2), "P\"C") << mode;
    }
    EXPECT_EQ(database.count("pp_vu"), 0);
    EXPECT_EQ(database.value("select count(*) from information_schema.tables where table_schema="
                             "database() and table_name='pp_vu'"),
              "1");
}

TEST(HistoryRecord, PlatformNamesStandInForUnsetWindowsVariables) {
    Environment environment;
    environment.unset("USERNAME");
    environment.unset("COMPUTERNAME");
    EXPECT_FALSE(platform::userName().isEmpty());
    EXPECT_FALSE(platform::computerName().isEmpty());
#ifndef _WIN32 // Windows keeps no empty variable: setting one empty removes it
    environment.set("USERNAME", "");
    EXPECT_EQ(platform::userName(), "") << "a variable set empty stays empty";
#endif
}

// On Windows the version is the program file's version resource; the test program carries
// one of its own (7.6.5.4), so that the build's numbers cannot pass for it.
TEST(HistoryRecord, BuildVersionComesFromTheProgramFile) {
    std::uint16_t parts[4] = {9, 9, 9, 9};
    GetBuildInfo(parts[0], parts[1], parts[2], parts[3]);
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]),
              programVersion);
}

} // namespace
