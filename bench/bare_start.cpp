// The least a Qt program does to show the register: a window with a table view over the
// result of the register's statement, fetched with the client library on one connection.
// Prints "ready <ms>" at the first paint with rows, then quits; the start benchmark runs
// it beside the program itself.
// Usage: velmora_bare_start PORT DATABASE SEASON
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <vector>

namespace {

class ResultModel : public QAbstractTableModel {
public:
    explicit ResultModel(MYSQL_RES* result) : m_result(result) {
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result); // this row's only
            m_rows.push_back({row, std::vector<unsigned long>(lengths, lengths + columns)});
        }
    }
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override {
        return int(mysql_num_fields(m_result));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const Row& row = m_rows[size_t(index.row())];
        const char* cell = row.cells[index.column()];
        return cell ? QString::fromLatin1(cell, qsizetype(row.lengths[index.column()])) : QString();
    }

private:
    struct Row {
        MYSQL_ROW cells;
        std::vector<unsigned long> lengths;
    };
    MYSQL_RES* m_result;
    std::vector<Row> m_rows;
};

class FirstPaint : public QObject {
public:
    FirstPaint(QTableView& view, const QElapsedTimer& since) : m_view(view), m_since(since) {
        view.viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && m_view.model()->rowCount() > 0) {
            m_done = true;
            QTimer::singleShot(0, [this] {
                std::printf("ready %lld ms\n", static_cast<long long>(m_since.elapsed()));
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView& m_view;
    const QElapsedTimer& m_since;
    bool m_done = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer started;
    started.start();
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT DATABASE SEASON\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql_real_connect(mysql, "127.0.0.1", "root", "", argv[2], unsigned(std::atoi(argv[1])),
                            nullptr, 0)) {
        std::fprintf(stderr, "%s\n", mysql_error(mysql));
        return 1;
    }
    mysql_set_character_set(mysql, "cp1250");
    const QByteArray sql =
        QByteArray("select * from pp_vu where ROKS = ") + argv[3] + " order by PORADI";
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size()))) {
        std::fprintf(stderr, "%s\n", mysql_error(mysql));
        return 1;
    }
    ResultModel model(mysql_store_result(mysql));
    QTableView view;
    view.setModel(&model);
    view.resize(1336, 700);
    FirstPaint probe(view, started);
    view.show();
    const int result = QApplication::exec();
    mysql_close(mysql);
    return result;
}
