#pragma once
#include "../register/EditableColumns.h"
#include "../register/SaveBatch.h"

#include <QObject>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace velmora {

class DataSet;
class DateEdit;
class NumberEdit;

// The cell editor in the main window's top bar: a label with the column's title, the
// editor suited to the column, "Uložit" and "Zpět". It remembers which lot and column
// it was opened for, so a save never takes an editor's content to another cell.
class CellEditorStrip : public QObject {
    Q_OBJECT
public:
    // Editors go into `topBar`; the note editor hangs from `window` over the grid.
    CellEditorStrip(QWidget* topBar, QWidget* window);

    // Shows the editor for the column and loads it from the data set's current row.
    void open(const EditableColumn& column, const QString& title, const DataSet& rows);
    void hideAll();
    bool isOpen() const { return m_column != nullptr; }
    const EditableColumn* column() const { return m_column; }
    qint64 lotId() const { return m_lotId; }
    qint64 loadedPoradi() const { return m_loadedPoradi; }
    // What the open editor holds; throws for a date field whose text is not a date.
    CellValue value() const;
    // The open editor's content as the user sees it.
    QString shownText() const;

    QLabel* vstLabel;
    DateEdit* vstDateEdit;
    NumberEdit* vstCurrencyEdit2;
    NumberEdit* vstCurrencyEdit;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    QLineEdit* vstMaskEdit;
    QPushButton* vstButton3;
    QPushButton* vstButton4;

private:
    QWidget* editorFor(CellEditorKind kind) const;
    void load(const EditableColumn& column, const DataSet& rows);

    const EditableColumn* m_column = nullptr;
    qint64 m_lotId = 0;
    qint64 m_loadedPoradi = 0;
};

} // namespace velmora
