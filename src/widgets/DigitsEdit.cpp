#include "DigitsEdit.h"

#include <QKeyEvent>

namespace velmora {

DigitsEdit::DigitsEdit(int maxLength, QWidget* parent) : QLineEdit(parent) {
    setMaxLength(maxLength);
}

void DigitsEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool printable = !typed.isEmpty() && typed.front().isPrint();
    if (printable && !shortcut && !typed.front().isDigit()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace velmora
