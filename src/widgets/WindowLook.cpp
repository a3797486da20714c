#include "WindowLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QWidget>

namespace velmora {

void useWindowFont() {
    const QStringList families = QFontDatabase::families();
    for (const char* face : {"Tahoma", "Liberation Sans", "DejaVu Sans Condensed"}) {
        const QString family = QString::fromLatin1(face);
        if (families.contains(family)) {
            QApplication::setFont(QFont(family, 8));
            return;
        }
    }
    QFont fallback = QApplication::font();
    fallback.setPointSize(8);
    QApplication::setFont(fallback);
}

void resizeWithinScreen(QWidget* window, QSize designed) {
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    if (screen) {
        // The frame and title bar take their share of the available area too.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        designed = designed.boundedTo(screen->availableGeometry().size() - frame);
    }
    window->resize(designed);
}

} // namespace velmora
