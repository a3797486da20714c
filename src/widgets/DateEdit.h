#pragma once
#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace velmora {

// A date field that may be empty, in the workstation's short date format, with a button
// that drops down a calendar. An empty or unfinished text is no date. Typed dates are
// read as people type them (see readTypedDate) and shown with four-digit years.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    ~DateEdit() override;

    // The date typed or picked; invalid when the field is empty or holds no valid date.
    QDate date() const;
    void setDate(const QDate& date);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    // The name goes to the part that takes the focus, where assistive tools look for it.
    void setAccessibleName(const QString& name);

signals:
    void textChanged(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void showCalendar();
    void showFourDigitYear();

    QLineEdit* m_edit;
    QToolButton* m_button;
};

} // namespace velmora
