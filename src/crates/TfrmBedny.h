#pragma once
#include "../db/Query.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class DigitsEdit;

// "Evidence beden (Dadure)": up to twelve crates filled from one lot, each with its part
// of the lot, crate number, quantity and storage place, written to the crate stock by
// "Zapsat". Created once at start; the texts stay from one opening to the next.
class TfrmBedny : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBedny(db::Connection& connection, QWidget* parent = nullptr);
    ~TfrmBedny() override;

    // The lot, set by the main window before each opening.
    int celkem = 0; // planned total, kg
    QString pace, nazd, nazo, stup, naze, cpc;

    // The running sum of the quantities against the plan.
    void PrepocitejSoucet();
    void btnZpetClick();
    // "Zapsat": checks a field that was being left, then writes the rows.
    void btnZapsatClick();
    // The checks when a field is left; false when refused (the focus is back on it).
    bool EditCisloExit(QLineEdit* field);
    bool EditMistoExit(QLineEdit* field);

    static constexpr int rowCount = 12;
    QWidget* pnlBottom;
    QPushButton* btnZpet;
    QPushButton* btnZapsat;
    // Rows 1 to 12; element 0 is unused, so row i is element i.
    std::array<DigitsEdit*, rowCount + 1> edDIL{};
    std::array<DigitsEdit*, rowCount + 1> edCISLO{};
    std::array<DigitsEdit*, rowCount + 1> edMNOZSTVI{};
    std::array<QLineEdit*, rowCount + 1> edMISTO{};
    QLabel* lblCelkemPopis;
    QLabel* lblCelkemHodnota;
    QLabel* lblSoucetPopis;
    QLabel* lblSoucetHodnota;
    db::Query FDQuery2;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void VytvorSouctoveLabely();
    void VytvorHlavicku();
    QLabel* MakeLbl(int left, const QString& caption);
    void VytvorRadek(int row, int top);
    bool FormKeyPress(QKeyEvent* event);
    // A checked field was left for another control of the sheet: its check runs once the
    // focus has settled, never inside the focus change itself.
    void fieldLeft(QLineEdit* field, QFocusEvent* event);
    bool runPendingCheck();
    bool refuse(QLineEdit* field, const QString& text);

    QLineEdit* m_pendingCheck = nullptr;
    bool m_checking = false;       // a check (and its message box) is running
    bool m_returningFocus = false; // the focus goes back to a refused field
};

} // namespace velmora
