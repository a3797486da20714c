#pragma once
#include "../db/Cp1250.h"
#include "../widgets/DataGrid.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// "Vyhledat ve sloupci": a pick list over one column of the register (Tag 11) or of the
// PP list (Tag 12), narrowed to the values holding the typed phrase, that hands back the
// key of the row taken. Created once at start; the caller sets Tag, sloup, the caption
// and vyhl before each opening and reads vyhl afterwards.
class TFhledat : public QDialog {
    Q_OBJECT
public:
    explicit TFhledat(db::Connection& connection, QWidget* parent = nullptr);
    ~TFhledat() override;

    int Tag = 11;
    QString sloup; // field name of the searched column: one of the caller's list columns
    QString vyhl;  // in: the caller's WHERE clause; out: the key taken, or empty

    // Re-reads the list with the phrase as it now stands.
    void Timer1Timer();
    void Button1Click(); // "převzít"
    void Button2Click(); // "zpět"
    void done(int result) override;

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    DataSet* FDQuery2;
    DataGrid* DBGrid1;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    bool FDQuery2FilterRecord(const db::ResultSet& records, int record) const;
    void openList();

    QString m_phrase;                  // as it stood at the last refresh
    db::cp1250::FoldedPhrase m_folded; // the same, for texts as received
    bool m_failed = false;             // the list's statement failed at this opening
};

} // namespace velmora
