#pragma once
#include <QLineEdit>

namespace velmora {

// A one-line field that takes only digits from the keyboard. Pasted text arrives as it
// is (a decimal comma included), so whoever reads the field checks what it holds.
class DigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitsEdit(int maxLength, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace velmora
