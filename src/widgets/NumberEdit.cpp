#include "NumberEdit.h"

#include <QLocale>
#include <QRegularExpressionValidator>
#include <cmath>

namespace velmora {

NumberEdit::NumberEdit(int decimals, QWidget* parent) : QLineEdit(parent), m_decimals(decimals) {
    const QString pattern = decimals > 0
                                ? QStringLiteral("-?\\d{0,12}([.,]\\d{0,%1})?").arg(decimals)
                                : QStringLiteral("-?\\d{0,12}");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, &NumberEdit::takeTypedText);
    showValue(false);
}

void NumberEdit::setValue(double value) {
    const double scale = std::pow(10.0, m_decimals);
    m_value = std::round(value * scale) / scale;
    showValue(hasFocus());
}

void NumberEdit::takeTypedText(const QString& text) {
    QString plain = text;
    plain.replace(u',', u'.');
    bool ok = false;
    const double typed = plain.toDouble(&ok);
    m_value = ok ? typed : 0;
}

void NumberEdit::showValue(bool forTyping) {
    if (m_value == 0) {
        setText(QString());
        return;
    }
    QLocale locale;
    if (forTyping)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(m_value, 'f', m_decimals);
    if (forTyping && m_decimals > 0) {
        // Plain digits for typing: no trailing zeros of the decimals.
        const QString point = locale.decimalPoint();
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    setText(text);
}

void NumberEdit::focusInEvent(QFocusEvent* event) {
    showValue(true);
    QLineEdit::focusInEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    showValue(false);
}

} // namespace velmora
