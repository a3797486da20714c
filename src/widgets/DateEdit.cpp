/*
 * A date field made of a line edit and a button that drops a calendar below it. The typed text is
 * the only state: date() parses it on each call, setDate() writes the display form, and when
 * typing ends a valid date is rewritten in that form. Focus, accessible name and text changes pass
 * through to the line edit.
 */
#include "DateEdit.h"

#include "../services/DateInput.h"
#include "Formats.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace velmora {

DateEdit::DateEdit(QWidget* parent) : QWidget(parent) {
    m_edit = new QLineEdit(this);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("\u25BE"));
    m_button->setAccessibleName(QStringLiteral("kalendář"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(18);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &DateEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::showFourDigitYear);
}

QDate DateEdit::date() const { return readTypedDate(m_edit->text()); }

void DateEdit::showFourDigitYear() {
    // What was typed as "1.3.25" reads back as the date it stands for.
    const QDate typed = date();
    // Text that does not read as a date is left exactly as typed.
    if (typed.isValid() && m_edit->text() != displayDate(typed))
        setDate(typed);
}

void DateEdit::setDate(const QDate& date) { m_edit->setText(displayDate(date)); }

DateEdit::~DateEdit() {
    // The line loses the focus while the window is torn down: by then this is no longer a
    // DateEdit, so it must not be told that typing ended.
    m_edit->disconnect(this);
}

void DateEdit::setAccessibleName(const QString& name) {
    QWidget::setAccessibleName(name);
    m_edit->setAccessibleName(name);
}

QString DateEdit::text() const { return m_edit->text(); }

void DateEdit::setText(const QString& text) { m_edit->setText(text); }

void DateEdit::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_edit->setFocus();
}

void DateEdit::showCalendar() {
    // The calendar sits in a stack QMenu as a widget action, so exec() blocks until a date is
    // clicked or activated or the menu is dismissed; calendar and action are owned by the menu and
    // go with it.
    QMenu popup(this);
    auto* calendar = new QCalendarWidget(&popup);
    // An empty or unreadable text opens the calendar on today.
    calendar->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    auto* holder = new QWidgetAction(&popup);
    holder->setDefaultWidget(calendar);
    popup.addAction(holder);
    connect(calendar, &QCalendarWidget::clicked, &popup, [this, &popup](const QDate& picked) {
        setDate(picked);
        popup.close();
    });
    connect(calendar, &QCalendarWidget::activated, &popup, [this, &popup](const QDate& picked) {
        setDate(picked);
        popup.close();
    });
    // Opened just under the widget's bottom-left corner.
    popup.exec(mapToGlobal(QPoint(0, height())));
    m_edit->setFocus();
}

} // namespace velmora
