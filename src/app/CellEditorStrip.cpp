/*
 * Builds the top bar's cell editor and shows only the widget that suits the opened column; the
 * single-line editors all sit on one spot at x 520, so only one may be visible. open hides
 * everything, loads the chosen editor from the data set's current row, and then records the
 * column, the lot id and PORADI. value() and shownText() later pick their widget from that stored
 * column. hideAll clears the column, which makes isOpen false and gives value() an empty
 * CellValue.
 */
#include "CellEditorStrip.h"

#include "../services/Error.h"
#include "../widgets/DataSet.h"
#include "../widgets/DateEdit.h"
#include "../widgets/NumberEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace velmora {
namespace {

// The stored note's lines: a line break at its very end closes the last line and does
// not open another, so saving an unchanged note stores the same text again.
QString noteForEditing(QString stored) {
    // CRLF is replaced before a lone CR so that one Windows break becomes one newline, not two;
    // "a\r\nb\r" becomes "a\nb\n" and then "a\nb".
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Only one trailing break is removed: "a\n\n" keeps "a\n", so an empty last line the user
    // typed survives.
    if (stored.endsWith(u'\n'))
        stored.chop(1);
    return stored;
}

} // namespace

// The strip is a QObject child of `window`, so it is deleted with the window; each widget is owned
// by its Qt parent.
CellEditorStrip::CellEditorStrip(QWidget* topBar, QWidget* window) : QObject(window) {
    // The shared x, top and height put every top-bar editor in the same place; the widths differ
    // per editor.
    constexpr int editorX = 520, top = 8, height = 25;
    vstLabel = new QLabel(QStringLiteral("Do data"), topBar);
    vstLabel->setObjectName(QStringLiteral("vstLabel"));
    vstLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vstLabel->setGeometry(314, top, 200, height);

    vstDateEdit = new DateEdit(topBar);
    vstDateEdit->setObjectName(QStringLiteral("vstDateEdit"));
    vstDateEdit->setGeometry(editorX, top, 95, height);
    vstCurrencyEdit2 = new NumberEdit(0, topBar);
    vstCurrencyEdit2->setObjectName(QStringLiteral("vstCurrencyEdit2"));
    vstCurrencyEdit2->setGeometry(editorX, top, 70, height);
    // editorFor maps WholeNumber to the editor built with 0 and TwoDecimals to the one built with
    // 2.
    vstCurrencyEdit = new NumberEdit(2, topBar);
    vstCurrencyEdit->setObjectName(QStringLiteral("vstCurrencyEdit"));
    vstCurrencyEdit->setGeometry(editorX, top, 70, height);
    Edit1 = new QLineEdit(topBar);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(10);
    Edit1->setGeometry(editorX, top, 85, height);
    vstMaskEdit = new QLineEdit(topBar);
    vstMaskEdit->setObjectName(QStringLiteral("vstMaskEdit"));
    vstMaskEdit->setInputMask(QStringLiteral("### ### ##0"));
    vstMaskEdit->setMaxLength(11);
    vstMaskEdit->setGeometry(editorX, top, 95, height);
    // The note editor's parent is the window, not the top bar, so its 400 px height can hang down
    // over the grid.
    Memo1 = new QPlainTextEdit(window);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(755, top, 470, 400);

    vstButton3 = new QPushButton(QStringLiteral("Uložit"), topBar);
    vstButton3->setObjectName(QStringLiteral("vstButton3"));
    vstButton3->setGeometry(630, top, 50, height);
    vstButton4 = new QPushButton(QStringLiteral("Zpět"), topBar);
    vstButton4->setObjectName(QStringLiteral("vstButton4"));
    vstButton4->setGeometry(686, top, 50, height);

    // A copy of the label's font at 13 px goes to the label and the editors only; the two buttons
    // keep their own font.
    QFont tahoma = vstLabel->font();
    tahoma.setPixelSize(13);
    for (QWidget* control : std::initializer_list<QWidget*>{
             vstLabel, vstDateEdit, vstCurrencyEdit2, vstCurrencyEdit, Edit1, vstMaskEdit, Memo1})
        control->setFont(tahoma);
    // The strip starts closed, with m_column null.
    hideAll();
}

QWidget* CellEditorStrip::editorFor(CellEditorKind kind) const {
    switch (kind) {
    case CellEditorKind::WholeNumber:
        return vstCurrencyEdit2;
    case CellEditorKind::TwoDecimals:
        return vstCurrencyEdit;
    case CellEditorKind::Date:
        return vstDateEdit;
    case CellEditorKind::ShortText:
        return Edit1;
    case CellEditorKind::Note:
        return Memo1;
    }
    return nullptr;
}

void CellEditorStrip::open(const EditableColumn& column, const QString& title,
                           const DataSet& rows) {
    // One editor at a time: the strip shows the editor of the cell it saves.
    hideAll();
    // load takes the column as a parameter because hideAll has just cleared m_column; the fields
    // are set only after loading.
    load(column, rows);
    m_column = &column;
    // The lot id taken here lets the save find this lot again after the grid has moved.
    m_lotId = rows.current(QStringLiteral("id")).integer();
    m_loadedPoradi = rows.current(QStringLiteral("PORADI")).integer();

    QWidget* editor = editorFor(column.editor);
    vstLabel->setText(title);
    vstLabel->setBuddy(editor);
    if (auto* date = qobject_cast<DateEdit*>(editor))
        date->setAccessibleName(title); // on its line, which takes the focus
    else
        editor->setAccessibleName(title);
    vstLabel->show();
    vstButton3->show();
    vstButton4->show();
    editor->show();
    editor->raise();
    editor->setFocus();
}

void CellEditorStrip::load(const EditableColumn& column, const DataSet& rows) {
    const QString field = QString::fromLatin1(column.field);
    switch (column.load) {
    case CellLoad::Integer:
        // The cast relies on Integer and Decimal loads being paired with a number editor kind in
        // the column's definition.
        static_cast<NumberEdit*>(editorFor(column.editor))
            ->setValue(double(rows.current(field).integer()));
        break;
    case CellLoad::Decimal:
        static_cast<NumberEdit*>(editorFor(column.editor))->setValue(rows.current(field).number());
        break;
    case CellLoad::DateOrToday: {
        const ListValue date = rows.current(field);
        // An empty (NULL) date opens the editor on today's date.
        vstDateEdit->setDate(date.isNull() ? QDate::currentDate() : date.date());
        break;
    }
    case CellLoad::Text:
        Edit1->setText(rows.current(field).text());
        break;
    case CellLoad::Lines:
        Memo1->setPlainText(noteForEditing(rows.current(field).text()));
        break;
    }
}

void CellEditorStrip::hideAll() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{vstLabel, vstDateEdit, vstButton3, vstButton4, vstMaskEdit,
                                         vstCurrencyEdit, vstCurrencyEdit2, Edit1, Memo1})
        control->hide();
    // With no column, isOpen turns false and value() and shownText() return empty results.
    m_column = nullptr;
}

CellValue CellEditorStrip::value() const {
    CellValue value;
    if (!m_column)
        return value;
    switch (m_column->editor) {
    case CellEditorKind::WholeNumber:
        value.number = vstCurrencyEdit2->value();
        break;
    case CellEditorKind::TwoDecimals:
        value.number = vstCurrencyEdit->value();
        break;
    case CellEditorKind::Date:
        value.date = vstDateEdit->date();
        // Empty text gives an invalid date that is accepted as "no date"; text that does not parse
        // as a date, such as "31.02.", is refused.
        if (!value.date.isValid() && !vstDateEdit->text().trimmed().isEmpty())
            throw Error(QStringLiteral("\u201E%1\u201C není platné datum.")
                            .arg(vstDateEdit->text().trimmed()));
        break;
    case CellEditorKind::ShortText:
        value.text = Edit1->text();
        break;
    case CellEditorKind::Note: {
        // The document's raw text: toPlainText() would turn a non-breaking space into a
        // plain one, and the note is stored exactly as typed.
        QString text = Memo1->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
        if (!text.isEmpty())
            value.lines = text.split(u'\n');
        break;
    }
    }
    return value;
}

QString CellEditorStrip::shownText() const {
    if (!m_column)
        return {};
    const QWidget* editor = editorFor(m_column->editor);
    // The QLineEdit test comes first, then the DateEdit test; any other widget falls through to
    // the note's plain text.
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    if (const auto* date = qobject_cast<const DateEdit*>(editor))
        return date->text();
    return Memo1->toPlainText();
}

} // namespace velmora
