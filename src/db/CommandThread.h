#pragma once
// Runs a connection's work on a thread of its own while the caller's Waiter waits, and
// stops that wait: the statement is ended on the server from a second session, or the
// waiting session's socket is closed on this side. It knows no statements: Connection
// tells it which session the work uses and how a stop reaches the server (through
// SessionReaper). State notices of the work are held back and told on the caller's thread.
#include "ServerWait.h"
#include "Session.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace velmora::db {

class CommandThread {
public:
    // What stopping a wait needs of the session the worker uses.
    struct ActiveSession {
        unsigned long thread = 0;
        qintptr socket = -1; // the platform's socket handle; -1 none
        QString host;
        unsigned port = 0;
        QString peer;             // as the server lists the session; empty until it has said
        ServerRun serverRun;      // the server's run the session is on
        bool endedByStop = false; // the stop ended the session or closed its socket
    };
    // What a stop ends on the server.
    enum class Ending { Statement, Session };
    // Ends the statement or the session on the server from a second session; whether the
    // server was reached.
    using EndOnServer = std::function<bool(const ActiveSession&, Ending)>;

    // `serverStop` is asked on the waiting thread when a stop comes; what it gives runs on
    // the stop's own thread.
    explicit CommandThread(std::function<EndOnServer()> serverStop)
        : m_serverStop(std::move(serverStop)) {}
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void setWaiter(Waiter* waiter) { m_waiter = waiter; }
    bool hasWaiter() const { return m_waiter != nullptr; }
    // Whether work waits for the server now.
    bool isBusy() const { return m_busy; }
    // Whether the calling thread is this one's worker.
    bool isWorker() const;
    // Whether the wait was stopped (or the owner abandoned it); set until the next work.
    bool stopped() const { return m_stopped; }
    const std::atomic<bool>& stopFlag() const { return m_stopped; }

    // The session the work uses from now on, for a stop; an empty one for none.
    void setActiveSession(ActiveSession session);
    // Whether a stop ended the active session or closed its socket.
    bool endedByStop();

    // Runs `work` on a thread of its own while the waiter waits (`server`: "host:port", for
    // the waiter to show); its exception is thrown here. Notices given meanwhile are told
    // here once the work is over.
    void run(const std::function<void()>& work, const QString& server);
    // Tells `notice` now, or once the work now running is over (on the caller's thread).
    void tell(const std::function<void()>& notice);
    // For an owner that is closing, from any thread: the work waiting for the server ends
    // at once (its socket closed), and nothing is sent after it.
    void abandon();

private:
    void stopWaiting();
    void endWork();

    std::function<EndOnServer()> m_serverStop;
    Waiter* m_waiter = nullptr;
    bool m_busy = false;
    // While work runs on the worker, the notices it gives, told afterwards.
    bool m_deferNotices = false;
    std::vector<std::function<void()>> m_deferred;
    std::atomic<bool> m_stopped{false};
    // The session the worker uses, guarded by m_activeMutex (a stop comes from the waiting
    // thread).
    std::mutex m_activeMutex;
    std::condition_variable m_workEnded;
    ActiveSession m_active;
    bool m_working = false;
    std::future<void> m_stopper;
};

} // namespace velmora::db
