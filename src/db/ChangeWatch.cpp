#include "ChangeWatch.h"

#include "DatabaseError.h"

namespace velmora::db {

QString tableStatusStatement(const QString& table, const Quote& quote) {
    return QStringLiteral("SHOW TABLE STATUS LIKE ") + quote(table);
}

std::optional<QDateTime> tableUpdateTime(const ResultSet& status) {
    const int column = status.fieldIndex(QStringLiteral("Update_time"));
    if (status.rowCount() == 0 || column < 0 || status.isNull(0, column))
        return std::nullopt;
    return status.dateTime(0, column);
}

// The watcher's half on its own thread: the session and the looks.
class ChangeWatchWorker : public QObject {
    Q_OBJECT
public:
    ChangeWatchWorker(ConnectionParams params, QString table, ChangeWatch::Timeouts timeouts)
        : m_table(std::move(table)) {
        m_connection.setParams(std::move(params));
        m_connection.setTimeouts(timeouts.connect, timeouts.read);
    }

    void look(bool status, const ChangeWatch::Reading& reading) {
        TableLook look;
        try {
            // Opened at the first look: a watcher that is never asked never logs in.
            if (m_connection.state() == Connection::State::Closed)
                m_connection.openOrAwait();
            if (status)
                look.time = tableUpdateTime(
                    m_connection.query(tableStatusStatement(m_table, m_connection.quoter())));
            if (reading)
                reading(m_connection);
        } catch (const ConnectionLost&) {
            look = failed(TableLook::Outcome::Unreachable);
        } catch (const DatabaseError&) {
            look = failed(m_connection.state() == Connection::State::Refused
                              ? TableLook::Outcome::Refused
                              : TableLook::Outcome::Failed);
        } catch (...) {
            look = failed(TableLook::Outcome::Failed);
        }
        look.status = status;
        look.read = bool(reading);
        emit looked(look);
    }

    // From the owner's thread: a look that waits ends at once.
    void abandon() { m_connection.abandon(); }

signals:
    void looked(const velmora::db::TableLook& look);

private:
    static TableLook failed(TableLook::Outcome outcome) {
        TableLook look;
        look.outcome = outcome;
        look.error = std::current_exception();
        return look;
    }

    Connection m_connection;
    QString m_table;
};

ChangeWatch::ChangeWatch(ConnectionParams params, QString table, Timeouts timeouts, QObject* parent)
    : QObject(parent),
      m_worker(new ChangeWatchWorker(std::move(params), std::move(table), timeouts)) {
    m_thread.setObjectName(QStringLiteral("ChangeWatch"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ChangeWatchWorker::looked, this, &ChangeWatch::answer, Qt::QueuedConnection);
    m_thread.start();
}

ChangeWatch::~ChangeWatch() {
    // A look waiting for its answer, or making its session, ends at once. The session
    // closes on its thread with the worker.
    m_worker->abandon();
    m_thread.quit();
    m_thread.wait();
}

void ChangeWatch::poll(bool status, bool read) {
    if (m_looking) {
        // What the running look reads anyway is not asked for again.
        m_nextStatus = m_nextStatus || (status && !m_runningStatus);
        m_nextRead = m_nextRead || (read && !m_runningRead);
        return;
    }
    begin(status, read);
}

void ChangeWatch::begin(bool status, bool read) {
    Reading reading = read && m_makeReading ? m_makeReading() : Reading();
    if (!status && !reading)
        return;
    m_looking = true;
    m_runningStatus = status;
    m_runningRead = bool(reading);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, status, reading] { worker->look(status, reading); },
        Qt::QueuedConnection);
}

void ChangeWatch::answer(const TableLook& look) {
    m_looking = false;
    emit looked(look);
    if (!m_looking && (m_nextStatus || m_nextRead)) {
        const bool status = m_nextStatus, read = m_nextRead;
        m_nextStatus = m_nextRead = false;
        begin(status, read);
    }
}

} // namespace velmora::db

#include "ChangeWatch.moc"
