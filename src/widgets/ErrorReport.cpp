#include "ErrorReport.h"

#include "../services/Error.h"
#include "../services/Messages.h"

#include <QGuiApplication>

namespace velmora {

bool reportErrors(const std::function<void()>& action) {
    QString text;
    try {
        action();
        return true;
    } catch (const Error& error) {
        text = error.message();
    } catch (const std::exception& error) {
        text = QString::fromLocal8Bit(error.what());
    }
    // A statement that failed must not leave its wait cursor over the message.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    messages().error(text);
    return false;
}

} // namespace velmora
