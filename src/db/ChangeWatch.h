#pragma once
#include "../services/SqlValues.h"
#include "Connection.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace velmora::db {

class ChangeWatchWorker;

// The statement that tells when a table last changed (its Update_time).
QString tableStatusStatement(const QString& table, const Quote& quote);
// The table's last change in the answer to tableStatusStatement; empty when the server
// does not know it (a table nobody wrote since the server started).
std::optional<QDateTime> tableUpdateTime(const ResultSet& status);

// What one look at the table found.
struct TableLook {
    // Seen: the server answered. Unreachable: it could not be reached, or did not answer
    // in time. Refused: it answered and refused the login or the database. Failed: any other
    // error (a setting that is not valid, a statement the server refused).
    enum class Outcome { Seen, Unreachable, Refused, Failed };
    Outcome outcome = Outcome::Seen;
    std::optional<QDateTime> time; // when Seen
    std::exception_ptr error;      // otherwise: what was thrown, to be rethrown where told
    bool status = true;            // the table's status was asked for
    bool read = false;             // the reading of the caller's was asked for
};

// Watches when a table last changed, off the caller's thread: a session of its own
// (the same settings as the program's, short time-outs), on a thread of its own, so that
// a server that is away or a network that fell silent never makes the caller wait. The
// program's own connection is never used: its reconnection is left to the user's commands.
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::seconds connect{3};
        std::chrono::seconds read{5};
    };

    ChangeWatch(ConnectionParams params, QString table, Timeouts timeouts,
                QObject* parent = nullptr);
    // Ends a look still running at once, whether it waits for an answer or makes its
    // session (the server's name being looked up excepted).
    ~ChangeWatch() override;

    // What a look may read besides the table's status: the caller's own statements on the
    // watcher's session, run on its thread after the status. Made on the caller's thread
    // when the look begins, so it starts from what the answers before it left.
    using Reading = std::function<void(Connection& connection)>;
    void setReading(std::function<Reading()> make) { m_makeReading = std::move(make); }

    // Asks for a look (the table's status, the caller's reading, or both) and returns at
    // once; the answer comes as looked(). Asked while a look runs, the parts that look does
    // not read are looked at right after it; the others come with its answer.
    void poll(bool status = true, bool read = false);
    bool isLooking() const { return m_looking; }

signals:
    void looked(const velmora::db::TableLook& look);

private:
    void answer(const TableLook& look);
    void begin(bool status, bool read);

    QThread m_thread;
    ChangeWatchWorker* m_worker; // lives on m_thread, which deletes it when it finishes
    bool m_looking = false;
    std::function<Reading()> m_makeReading;
    bool m_runningStatus = false;
    bool m_runningRead = false;
    bool m_nextStatus = false; // asked for while a look ran
    bool m_nextRead = false;
};

} // namespace velmora::db

Q_DECLARE_METATYPE(velmora::db::TableLook)
