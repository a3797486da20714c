#pragma once
#include "../services/Error.h"

#include <QString>
#include <functional>
#include <future>

namespace velmora::db {

// How the caller of a command spends the wait for the server's answer. A connection with a
// waiter runs each command on a thread of its own and hands the wait to the waiter: a
// window's waiter keeps the window answering, shows after a moment that it waits, and may
// offer to stop waiting.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns once `done` is ready. `server` is the server asked, as "host:port". `stop`, when
    // given, ends the wait early: called at most once, from the waiting thread; `done` then
    // becomes ready soon (the command ends with an error that says it was stopped).
    virtual void wait(const std::shared_future<void>& done, const QString& server,
                      const std::function<void()>& stop) = 0;
};

// A command refused because the connection still waits for the answer to an earlier one:
// only something started by a timer or a queued signal while a command waits can meet it,
// and it is tried again once the wait is over.
// A handler asks first (Connection::requireIdle(), Source::Ask) and changes nothing before
// it may run; a refusal of the command itself (Source::Command) reached a handler that
// did not ask, and which may have changed something the command was to go with.
class Busy : public Error {
public:
    enum class Source { Ask, Command };
    explicit Busy(Source source = Source::Command)
        : Error(QStringLiteral("Program ještě čeká na odpověď databázového serveru na předchozí "
                               "příkaz; zkuste to prosím za chvíli.")),
          m_source(source) {}
    bool asked() const { return m_source == Source::Ask; }

private:
    Source m_source;
};

} // namespace velmora::db
