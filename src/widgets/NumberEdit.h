#pragma once
#include <QLineEdit>

namespace velmora {

// A number field with a fixed count of decimals. Away from the focus it shows the value
// with thousands grouped (",0" or ",0.00"); while focused it shows plain digits for typing.
// Zero shows as an empty field. Typing accepts the workstation's decimal separator (and
// the point, which keyboards' number pads give).
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(int decimals, QWidget* parent = nullptr);

    int decimals() const { return m_decimals; }
    double value() const { return m_value; }
    // Rounds to the field's decimals.
    void setValue(double value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void takeTypedText(const QString& text);
    void showValue(bool forTyping);

    int m_decimals;
    double m_value = 0;
};

} // namespace velmora
