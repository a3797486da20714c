#include "CommandThread.h"

#include <QScopeGuard>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace velmora::db {
namespace {

// The socket call a stop makes itself, on both platforms.
#ifdef _WIN32
// A read waiting in the client library ends at once: shutdown() alone may leave it
// waiting for its time-out on Windows.
void closeBothWays(qintptr socket) {
    ::shutdown(SOCKET(socket), SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}
#else
void closeBothWays(qintptr socket) { ::shutdown(int(socket), SHUT_RDWR); }
#endif

// The command thread whose work the current thread runs as its worker.
thread_local const CommandThread* workingFor = nullptr;

} // namespace

bool CommandThread::isWorker() const { return workingFor == this; }

void CommandThread::setActiveSession(ActiveSession session) {
    const std::lock_guard lock(m_activeMutex);
    m_active = std::move(session);
}

bool CommandThread::endedByStop() {
    const std::lock_guard lock(m_activeMutex);
    return m_active.endedByStop;
}

void CommandThread::tell(const std::function<void()>& notice) {
    if (m_deferNotices)
        m_deferred.push_back(notice); // told on the caller's thread
    else
        notice();
}

void CommandThread::run(const std::function<void()>& work, const QString& server) {
    m_busy = true;
    m_deferNotices = true;
    m_stopped = false;
    {
        const std::lock_guard lock(m_activeMutex);
        m_working = true;
    }
    std::packaged_task<void()> task([this, &work] {
        workingFor = this;
        const auto ended = qScopeGuard([this] { endWork(); });
        work();
    });
    const std::shared_future<void> done = task.get_future().share();
    std::vector<std::function<void()>> deferred;
    std::exception_ptr waitFailed;
    {
        const auto over = qScopeGuard([this, &deferred] {
            m_busy = false;
            m_deferNotices = false;
            deferred = std::exchange(m_deferred, {});
        });
        std::thread worker(std::move(task));
        try {
            m_waiter->wait(done, server, [this] { stopWaiting(); });
        } catch (...) {
            // A waiter that fails leaves the command on its way: it is stopped as by the
            // user and waited for here, so no worker outlives the call.
            waitFailed = std::current_exception();
            stopWaiting();
        }
        worker.join();
        if (m_stopper.valid()) { // the stop's own short session may still be on its way
            if (waitFailed)
                m_stopper.wait();
            else
                m_waiter->wait(m_stopper.share(), server, {});
        }
    }
    for (const auto& notice : deferred)
        notice();
    if (waitFailed)
        std::rethrow_exception(waitFailed);
    done.get(); // the command's result, or its exception
}

void CommandThread::endWork() {
    {
        const std::lock_guard lock(m_activeMutex);
        m_working = false;
    }
    m_workEnded.notify_all();
}

// The waiter's stop: ends the statement on the server from a second session, or, where
// the server cannot be reached, closes the waiting session's socket on this side.
void CommandThread::stopWaiting() {
    if (m_stopped.exchange(true))
        return;
    ActiveSession session;
    {
        const std::lock_guard lock(m_activeMutex);
        session = m_active;
    }
    m_stopper = std::async(std::launch::async, [this, session, endOnServer = m_serverStop()] {
        const auto ended = [this] { return !m_working; };
        const auto sameSession = [this, &session] {
            return session.socket >= 0 && m_active.socket == session.socket &&
                   m_active.thread == session.thread;
        };
        // A session being made is given up by the worker itself, which looks for the stop.
        if (session.thread == 0)
            return;
        if (!session.peer.isEmpty() && endOnServer(session, Ending::Statement)) {
            // The server ended the statement: its answer comes on the session itself, after a
            // large write's rollback perhaps. Should it not come (the statement began just
            // after the KILL), the session is ended there.
            std::unique_lock lock(m_activeMutex);
            if (m_workEnded.wait_for(lock, std::chrono::seconds(5), ended) || !sameSession())
                return;
            // Its answer may be on its way all the same: the command then succeeds, and the
            // next one must not be sent on the ended session.
            m_active.endedByStop = true;
            lock.unlock();
            endOnServer(session, Ending::Session);
        }
        // A network that carries nothing any more keeps the answer away until the read
        // time-out: the session is given up on this side instead, which ends the wait.
        std::unique_lock lock(m_activeMutex);
        if (!m_workEnded.wait_for(lock, std::chrono::seconds(1), ended) && sameSession()) {
            m_active.endedByStop = true;
            closeBothWays(session.socket);
        }
    });
}

void CommandThread::abandon() {
    m_stopped = true;
    const std::lock_guard lock(m_activeMutex);
    if (m_active.socket >= 0)
        closeBothWays(m_active.socket);
}

} // namespace velmora::db
