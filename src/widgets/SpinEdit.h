#pragma once
#include <QSpinBox>

namespace velmora {

// A whole-number spin field whose change signal follows its text, keystroke by keystroke,
// including texts that are not yet a valid value (a partly typed year).
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    // The text as displayed and typed.
    QString editText() const;
    // Puts a text back without telling of a change: a step the window could not take.
    void restoreText(const QString& text);

signals:
    void changed();

private:
    void noteText();
    QString m_lastText;
};

} // namespace velmora
