/*
 * Sends every value from hostileValues() through eight ways the program builds statements, and
 * checks each value against the test database. The fixture creates a one-row sentinel table and
 * one lot. Each Path lambda builds statements with the program's own builders, runs them, reads
 * back what the server holds, and says what that must be. The loop sorts each result as stored
 * exactly, refused or escaped. It requires the sentinel to still hold one row after every send
 * that was not refused, prints the tallies, and fails on any escape.
 */
#include "support/HostileValues.h"
#include "support/TestDatabase.h"

#include <crates/CrateStatements.h>
#include <db/DatabaseError.h>
#include <filter/ListStatements.h>
#include <intake/TakeOver.h>
#include <register/SaveBatch.h>
#include <services/Error.h>
#include <services/History.h>

#include <gtest/gtest.h>
#include <iostream>

using namespace velmora;

namespace {

// The values of hostileValues() that cp1250 cannot carry, and that must be refused.
const QStringList outsideCp1250Values{QStringLiteral("emoji 😀"), QStringLiteral("中文"),
                                      QStringLiteral("עברית"), QStringLiteral("e\u0301"),
                                      QStringLiteral("\u202Eobráceně")};

// Every path that puts a value into a statement, with every hostile value: the server
// stores (or finds) exactly the value, or the program refuses it with a message; no
// statement ever does anything else.
class HostileValues : public ::testing::Test {
protected:
    void SetUp() override {
        // A statement that broke out of its literal and dropped or emptied tables would change
        // this row count, which is checked after each send.
        database.execute("create table sentinel (id int); insert into sentinel values (1)");
        // The lot whose id the two cell-save paths update and read back.
        lot = database.addLot(2025, 1, "25-100-00001");
    }
    db::Connection& connection() { return database.other(); }
    Quote quote() {
        // Adapts the connection's quoting into the callable that the statement builders take, so
        // each path quotes the way the program does.
        return [this](const QString& text) { return connection().quote(text); };
    }
    QString value(const QString& sql) { return database.value(sql); }
    // A builder's lines are joined with CRLF and sent as one multi-statement batch, as the program
    // sends them.
    void run(const QStringList& lines) { connection().execute(lines.join("\r\n")); }

    TestDatabase database;
    int lot = 0;
};

// One named way for a value to reach a statement, paired with how to read it back.
struct Path {
    const char* name;
    // Sends the value through the path; returns what the server holds or found for it,
    // and sets `expected` to what it must be.
    std::function<QString(const QString& value, QString& expected)> send;
};

TEST_F(HostileValues, EveryPathStoresOrFindsExactlyTheValueOrRefusesIt) {
    const QString id = QString::number(lot);
    // Each filter run takes the next season, starting at 3001, so it only sees its own two rows.
    int season = 3000;
    const std::vector<Path> paths = {
        {"cell save of a text column",
         [&](const QString& v, QString& expected) {
             run(saveBatch({"LINKA1", id, "2025", 0, CellValue{0, {}, v, {}}}, quote()));
             expected = v;
             return value("select LINKA1 from pp_vu where id=" + id);
         }},
        {"cell save of the note",
         [&](const QString& v, QString& expected) {
             // The note is saved as lines, and the expected text puts CRLF after each one: "a\nb"
             // must come back as "a\r\nb\r\n".
             const QStringList lines = v.split(u'\n');
             run(saveBatch({"POZNAMKA", id, "2025", 0, CellValue{0, {}, {}, lines}}, quote()));
             expected.clear();
             for (const QString& line : lines)
                 expected += line + "\r\n";
             return value("select POZNAMKA from pp_vu where id=" + id);
         }},
        {"take-over",
         [&](const QString& v, QString& expected) {
             PpLot pp;
             pp.partie = "2599999";
             pp.nazevPodni = v;
             pp.kodpar = v;
             run(takeOverInsert(pp, "2024", quote()));
             // Both columns get the value, and the query joins them with '|', so one comparison
             // checks both.
             expected = v + '|' + v;
             return value("select concat(NAZEVPODNI, '|', KODPAR) from pp_vu where ROKS=2024 "
                          "order by id desc limit 1");
         }},
        {"history record",
         [&](const QString& v, QString& expected) {
             // Here the builder takes an escape callback for a text and a delimiter character, not
             // the quote callable.
             run({ZapisHistorieM(v, {}, "Velmora", v, [&](const QString& t, QChar d) {
                 return connection().escape(t, d);
             })});
             expected = v + '|' + v;
             return value("select concat(pc, '|', misto) from historiem order by id desc limit 1");
         }},
        {"filter on a cell",
         [&](const QString& v, QString& expected) {
             ++season;
             // The value's row and a decoy row share one season, so the group_concat must return
             // the value alone; a filter that matched too much would add the decoy.
             database.execute(QStringLiteral("insert into pp_vu set ROKS=%1, NAZEVPODNI=%2")
                                  .arg(QString::number(season), connection().quote(v)));
             database.execute(
                 QStringLiteral("insert into pp_vu set ROKS=%1, NAZEVPODNI='jiný'").arg(season));
             ListState state;
             state.znakSQL1 = " = ";
             const FilterStep step = withCondition(state, "NAZEVPODNI", "NAZEVPODNI",
                                                   {FilterCell::Kind::Text, false, v, v}, quote());
             expected = v;
             return value("select group_concat(NAZEVPODNI) from pp_vu" +
                          registerWhere(QString::number(season), step.filtrSQL1));
         }},
        {"place look-up",
         [&](const QString& v, QString& expected) {
             // The places are emptied so the look-up can find only the inserted place or the decoy
             // A-01.
             database.execute("delete from sklmista");
             database.execute(QStringLiteral("insert into sklmista set misto=%1, kod=%2")
                                  .arg(connection().quote(v), connection().quote(v)));
             database.execute("insert into sklmista set misto='A-01', kod='A01'");
             expected = v;
             return value(placeLookupStatement(v, quote()).join("\r\n"));
         }},
        {"crate write",
         [&](const QString& v, QString& expected) {
             database.execute("delete from sklpalety");
             database.addCrate(1, "", "0");
             // The generation comes from the register's own 6-character column; the server
             // would cut a trailing line break from a longer one without a word.
             run(crateWriteStatement({1, "1", "1", "5", v}, {v, v, v, "C1", v, v}, quote()));
             // PARTIECELA must be the value with "-01" added. The other six columns must be stored
             // as passed, in the order of the concat_ws below.
             expected = QStringList{v + "-01", v, v, v, "C1", v, v}.join('|');
             return value("select concat_ws('|', PARTIECELA, MISTO, NAZ_DRU, NAZ_ODRU, STUPEN, "
                          "NAZEVOSIVA, CPC) from sklpalety where cislo=1");
         }},
        {"crate panel's lot code",
         [&](const QString& v, QString& expected) {
             database.execute("delete from sklpalety");
             // An exact match, a lot code that only starts with the value, and an unrelated code:
             // only crate 1 may be listed, so a prefix or pattern match would show up as "1,2".
             database.addCrate(1, v + "-01", "5");
             database.addCrate(2, v + "x-01", "5");
             database.addCrate(3, "jiná-01", "5");
             expected = "1";
             const db::ResultSet crates =
                 connection().query(cratePanelStatement(v, true, quote()).join("\r\n"));
             QStringList numbers;
             for (int row = 0; row < crates.rowCount(); ++row)
                 numbers << crates.text(row, crates.fieldIndex("cislo"));
             return numbers.join(',');
         }},
    };

    // The tallies feed the printed summary; only escapes fail the test at its end.
    int stored = 0, refused = 0, escapes = 0;
    const QStringList values = hostileValues();
    for (const Path& path : paths) {
        for (const QString& v : values) {
            QString expected, got;
            // Only two refusals are right: a character cp1250 cannot carry (always refused,
            // named in the message), and a value longer than its column (the server's
            // "data too long"). Any other error, a syntax error above all, is a fault.
            const bool outsideCp1250 = outsideCp1250Values.contains(v);
            // A refused value leaves through continue, so the sentinel check below runs only after
            // a send that went through.
            try {
                got = path.send(v, expected);
            } catch (const db::DatabaseError& error) {
                // Any other server error, a syntax error above all, still counts as refused, but
                // the expectation fails with the value in percent-encoded form.
                EXPECT_EQ(error.code(), 1406u)
                    << path.name << ": " << v.left(60).toUtf8().toPercentEncoding().data()
                    << " failed with " << error.message().toStdString();
                ++refused;
                continue;
            } catch (const Error& error) {
                // The program's own refusal is right only for a listed value, and only if its
                // message names the character set.
                EXPECT_TRUE(outsideCp1250 && error.message().startsWith("Text obsahuje znak") &&
                            error.message().contains("cp1250"))
                    << path.name << ": " << v.left(60).toUtf8().toPercentEncoding().data()
                    << " failed with " << error.message().toStdString();
                ++refused;
                continue;
            }
            // A value outside cp1250 that was stored fails here, even if it read back equal.
            EXPECT_FALSE(outsideCp1250)
                << path.name << ": " << v.left(60).toUtf8().toPercentEncoding().data()
                << " must be refused";
            if (got == expected) {
                ++stored;
            } else {
                // A send that went through but read back a different value counts as an escape.
                ++escapes;
                ADD_FAILURE() << path.name << ": " << v.left(60).toUtf8().toPercentEncoding().data()
                              << " came back as "
                              << got.left(200).toUtf8().toPercentEncoding().data();
            }
            // ASSERT ends the whole test at the first path that disturbed the sentinel, because
            // the tables after it can no longer be trusted.
            ASSERT_EQ(value("select count(*) from sentinel"), "1") << path.name;
        }
    }
    // The product is every value times the eight paths; stored, refused and escapes add up to it.
    std::cout << "hostile values: " << values.size() << " values x " << paths.size()
              << " paths = " << values.size() * int(paths.size()) << "; stored or found exactly "
              << stored << ", refused with a message " << refused << ", escapes " << escapes
              << std::endl;
    EXPECT_EQ(escapes, 0);
}

} // namespace
