#include "SpinEdit.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace velmora {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    m_lastText = editText();
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::noteText);
    connect(this, &QSpinBox::textChanged, this, &SpinEdit::noteText);
}

QString SpinEdit::editText() const { return lineEdit()->text(); }

void SpinEdit::restoreText(const QString& text) {
    const QSignalBlocker quiet(this);
    const QSignalBlocker quietText(lineEdit());
    bool whole = false;
    const int number = text.toInt(&whole);
    if (whole && number >= minimum() && number <= maximum())
        setValue(number);
    else
        lineEdit()->setText(text);
    m_lastText = editText();
}

void SpinEdit::noteText() {
    // A value set by a step or by the program and the typing of it arrive both ways.
    if (editText() == m_lastText)
        return;
    m_lastText = editText();
    emit changed();
}

} // namespace velmora
