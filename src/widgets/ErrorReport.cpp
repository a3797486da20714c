#include "ErrorReport.h"

#include "../db/DatabaseError.h"
#include "../db/ServerWait.h"
#include "../services/Error.h"
#include "../services/Messages.h"

#include <QGuiApplication>

namespace velmora {

namespace {

// The outage the user was last told of: later commands that meet it end quietly (the main
// window shows that the server is away).
quint64 toldOutage = 0;

} // namespace

bool reportErrors(const std::function<void()>& action) {
    QString text;
    bool told = false;
    try {
        action();
        return true;
    } catch (const db::Busy&) {
        // Only a timer or a queued signal reaches a command while another waits (input is
        // held back then); what it does is done again by its next turn.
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
    // A statement that failed must not leave its wait cursor over the message.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (!told)
        messages().error(text);
    return false;
}

} // namespace velmora
