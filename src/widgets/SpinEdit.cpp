#include "SpinEdit.h"

#include <QLineEdit>

namespace velmora {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    m_lastText = editText();
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::noteText);
    connect(this, &QSpinBox::textChanged, this, &SpinEdit::noteText);
}

QString SpinEdit::editText() const { return lineEdit()->text(); }

void SpinEdit::noteText() {
    // A value set by a step or by the program and the typing of it arrive both ways.
    if (editText() == m_lastText)
        return;
    m_lastText = editText();
    emit changed();
}

} // namespace velmora
