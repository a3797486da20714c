#include "TFhistorie.h"

#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../widgets/ColumnChooser.h"
#include "../widgets/DateEdit.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/Formats.h"
#include "../widgets/WindowLook.h"
#include "ChangeLog.h"

#include <QTimeZone>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace velmora {
namespace {

GridColumns historyColumns(const QString& timeColumn) {
    return {GridColumn{timeColumn, QStringLiteral("čas"), 120, std::nullopt, Qt::AlignLeft, true},
            gridColumn("partiecela", "partie", 90),
            gridColumn("titulek", "sloupec", 100),
            gridColumn("stara", "původně", 160),
            gridColumn("nova", "nově", 160),
            gridColumn("cislopc", "stanice", 50),
            gridColumn("uzivatel", "uživatel", 90),
            gridColumn("pocitac", "počítač", 100),
            gridColumn("verze", "verze", 60)};
}

} // namespace

TFhistorie::TFhistorie(db::Connection& connection, TFhledat* lookup, QWidget* parent)
    : QDialog(parent), m_connection(connection), FDQuery1(new DataSet(connection, this)) {
    setObjectName(QStringLiteral("Fhistorie"));
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    const db::ResultSet log = connection.query(changeLogProbe());
    m_timeColumn = historyTimeColumn(log.fieldIndex(QStringLiteral("cas_utc")) >= 0);
    m_lotTable = connection.query(registerColumnsStatement());
    state.JakySLO = QStringLiteral("velmorazm");
    state.setridSQL1 = historyOrder(m_timeColumn);
    buildLayout(lookup);
}

void TFhistorie::buildLayout(TFhledat* lookup) {
    auto* column = new QVBoxLayout(this);
    auto* topBar = new QHBoxLayout;
    LabelNadpis = new QLabel(this);
    LabelNadpis->setObjectName(QStringLiteral("LabelNadpis"));
    QFont large = LabelNadpis->font();
    large.setPixelSize(15);
    large.setBold(true);
    LabelNadpis->setFont(large);
    DateEdit1 = new DateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setAccessibleName(QStringLiteral("Den"));
    DateEdit1->setFixedWidth(100);
    auto* codeLabel = new QLabel(QStringLiteral("Partie"), this);
    EditPartie = new QLineEdit(this);
    EditPartie->setObjectName(QStringLiteral("EditPartie"));
    EditPartie->setFixedWidth(180);
    EditPartie->setToolTip(QStringLiteral("kód partie, i smazané; Enter ji najde"));
    codeLabel->setBuddy(EditPartie);
    topBar->addWidget(LabelNadpis);
    topBar->addWidget(DateEdit1);
    topBar->addStretch(1);
    topBar->addWidget(codeLabel);
    topBar->addWidget(EditPartie);

    DBGrid1 = new DataGrid(*FDQuery1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("historie změn"));
    DBGrid1->setColumns(historyColumns(m_timeColumn));
    DBGrid1->setDisplay(m_timeColumn, [this](const db::ResultSet& rows, int record, int field) {
        return shownTime(rows, record, field);
    });
    for (const char* value : {"stara", "nova"})
        DBGrid1->setDisplay(QString::fromLatin1(value),
                            [this](const db::ResultSet& rows, int record, int field) {
                                return shownValue(rows, record, field);
                            });
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    commands = new ListCommands(*this, addGridCommands(PopupMenu1), lookup, this);
    (new ColumnChooser(*DBGrid1, historyColumns(m_timeColumn), m_timeColumn))->addTo(PopupMenu1);
    useAsContextMenu(DBGrid1, PopupMenu1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("lblFiltr"));
    m_notice->setAccessibleName(QStringLiteral("upozornění filtru"));
    m_notice->hide();
    column->addLayout(topBar);
    column->addWidget(DBGrid1, 1);
    column->addWidget(m_notice);
    resizeWithinScreen(this, QSize(1000, 500));
    connect(DateEdit1, &DateEdit::textChanged, this, guarded([this] {
                if (!m_lot && m_lotCode.isEmpty() && DateEdit1->date().isValid())
                    udelejSQL();
            }));
    connect(EditPartie, &QLineEdit::returnPressed, this, guarded([this] {
                if (!EditPartie->text().trimmed().isEmpty())
                    showCode(EditPartie->text().trimmed());
            }));
}

QString TFhistorie::shownTime(const db::ResultSet& rows, int record, int column) const {
    if (rows.isNull(record, column))
        return {};
    QDateTime time = rows.dateTime(record, column);
    const std::string_view raw = rows.raw(record, column);
    if (m_timeColumn == QLatin1String("cas_utc") && raw.size() >= 19) {
        // Read as UTC from the start: read as local first, a time of the spring's missing
        // hour would not exist and come out an hour off.
        time = QDateTime(QDate::fromString(QLatin1StringView(raw.data(), 10), u"yyyy-MM-dd"),
                         QTime::fromString(QLatin1StringView(raw.data() + 11, 8), u"HH:mm:ss"),
                         QTimeZone::utc())
                   .toLocalTime();
    }
    return displayDate(time.date()) + time.toString(QStringLiteral(" HH:mm:ss"));
}

QString TFhistorie::shownValue(const db::ResultSet& rows, int record, int column) const {
    if (rows.isNull(record, column))
        return {};
    const int field =
        m_lotTable.fieldIndex(rows.text(record, rows.fieldIndex(QStringLiteral("sloupec"))));
    return shownLoggedValue(rows.text(record, column),
                            field < 0 ? nullptr : &m_lotTable.field(field));
}

void TFhistorie::showCode(const QString& lotCode) {
    m_lot.reset();
    m_lotCode = lotCode;
    setWindowTitle(QStringLiteral("Historie změn partie ") + lotCode);
    LabelNadpis->setText(QStringLiteral("Změny partie ") + lotCode);
    DateEdit1->hide();
    showFresh();
}

void TFhistorie::showLot(qint64 lotId, const QString& lotCode) {
    m_lot = lotId;
    m_lotCode = lotCode;
    setWindowTitle(QStringLiteral("Historie změn partie ") + lotCode);
    LabelNadpis->setText(QStringLiteral("Změny partie ") + lotCode);
    DateEdit1->hide();
    showFresh();
}

void TFhistorie::showDay(const QDate& day) {
    m_lot.reset();
    m_lotCode.clear();
    setWindowTitle(QStringLiteral("Historie dne"));
    LabelNadpis->setText(QStringLiteral("Změny dne"));
    DateEdit1->show();
    const QSignalBlocker quiet(DateEdit1);
    DateEdit1->setDate(day);
    showFresh();
}

// A new lot or day starts with no filter and the newest change first.
void TFhistorie::showFresh() {
    state.filtrSQL1.clear();
    state.textFiltr.clear();
    state.setridSQL1 = historyOrder(m_timeColumn);
    show();
    raise();
    activateWindow();
    udelejSQL();
}

void TFhistorie::udelejSQL() {
    const Quote quote = m_connection.quoter();
    const QString where = m_lot                  ? lotHistoryWhere(*m_lot, m_lotCode, quote)
                          : !m_lotCode.isEmpty() ? codeHistoryWhere(m_lotCode, quote)
                                                 : dayHistoryWhere(m_timeColumn, DateEdit1->date());
    state.filtrTXT = where + state.filtrSQL1;
    FDQuery1->close();
    FDQuery1->sql() = changeHistoryStatement(m_timeColumn, state.filtrTXT, state.setridSQL1);
    FDQuery1->open();
}

void TFhistorie::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

ExportNames TFhistorie::exportNames() const {
    if (!m_lotCode.isEmpty())
        return {QStringLiteral("zmeny-") + m_lotCode,
                QStringLiteral("Změny partie"),
                QStringLiteral("Historie změn partie ") + m_lotCode,
                {}};
    const QDate day = DateEdit1->date();
    return {QStringLiteral("zmeny-") + day.toString(Qt::ISODate),
            QStringLiteral("Změny dne"),
            QStringLiteral("Změny dne ") + day.toString(QStringLiteral("dd.MM.yyyy")),
            {}};
}

} // namespace velmora
