#include "ErrorReport.h"

#include "../db/DatabaseError.h"
#include "../db/ServerWait.h"
#include "../services/Error.h"
#include "../services/Messages.h"

#include <QCursor>
#include <QGuiApplication>
#include <utility>

namespace velmora {

namespace {

// The outage the user was last told of: later commands that meet it end quietly (the main
// window shows that the server is away).
quint64 toldOutage = 0;

std::function<void()>& unaskedBusyListener() {
    static std::function<void()> listener;
    return listener;
}

} // namespace

std::function<void()> setUnaskedBusyListener(std::function<void()> listener) {
    return std::exchange(unaskedBusyListener(), std::move(listener));
}

bool reportErrors(const std::function<void()>& action) {
    QString text;
    bool told = false;
    try {
        action();
        return true;
    } catch (const db::Busy& busy) {
        // Only a timer or a queued signal reaches a command while another waits (input is
        // held back then); what it does is done again by its next turn.
        if (!busy.asked() && unaskedBusyListener())
            unaskedBusyListener()();
        return false;
    } catch (const db::ConnectionLost& lost) {
        told = lost.outage() == toldOutage && !lost.hasNews();
        toldOutage = lost.outage();
        text = lost.message();
    } catch (const Error& error) {
        text = error.message();
    } catch (const std::exception& error) {
        text = QString::fromLocal8Bit(error.what());
    }
    if (told)
        return false;
    // The failed statement's own wait cursor went with it. A cursor still set belongs to a
    // command that waits on (this was a timer's work meanwhile): the box gets the arrow,
    // and that wait its cursor back once the box is closed.
    const bool waitShown = QGuiApplication::overrideCursor() != nullptr;
    if (waitShown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    messages().error(text);
    if (waitShown)
        QGuiApplication::restoreOverrideCursor();
    return false;
}

} // namespace velmora
