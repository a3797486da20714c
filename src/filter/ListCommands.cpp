#include "ListCommands.h"

#include "../lookup/TFhledat.h"
#include "../reports/CsvExport.h"
#include "../reports/ReportModule.h"
#include "../services/Desktop.h"
#include "../services/Error.h"
#include "../services/Messages.h"
#include "../services/Platform.h"
#include "../widgets/DataGrid.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/Formats.h"
#include "../widgets/ListWindow.h"
#include "FilterFragment.h"
#include "FilterHistory.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace velmora {

ListCommands::ListCommands(ListWindow& window, const GridMenuActions& menu, TFhledat* lookup,
                           QObject* parent)
    : QObject(parent), m_window(window), m_menu(menu), m_lookup(lookup) {
    const auto bind = [this](QAction* action, void (ListCommands::*command)()) {
        connect(action, &QAction::triggered, this,
                guarded([this, command] { (this->*command)(); }));
    };
    connect(menu.filter, &QMenu::aboutToShow, this, guarded([this] { Filtr1Click(); }));
    bind(menu.operators[0], &ListCommands::Nf1Click);
    bind(menu.operators[1], &ListCommands::Nf2Click);
    bind(menu.operators[2], &ListCommands::Nf3Click);
    bind(menu.operators[3], &ListCommands::Nf4Click);
    bind(menu.operators[4], &ListCommands::Nf5Click);
    bind(menu.operators[5], &ListCommands::Nf6Click);
    bind(menu.showFilter, &ListCommands::zobrazitfiltr1Click);
    bind(menu.clearFilter, &ListCommands::smazatcelfiltr1Click);
    bind(menu.removeLast, &ListCommands::smazatposledn1Click);
    bind(menu.search, &ListCommands::Vyhledatvesloupci1Click);
    bind(menu.exportCsv, &ListCommands::ExportdoCSV1Click);
    bind(menu.exportXlsx, &ListCommands::ExportdoExcelu1Click);
    if (window.isSortable()) {
        bind(menu.sortAscending, &ListCommands::Setditpodlesloupce1Click);
        bind(menu.sortDescending, &ListCommands::Setditsestupn1Click);
    } else {
        menu.sortAscending->setEnabled(false); // this list keeps its own order
        menu.sortDescending->setEnabled(false);
    }
}

QString ListCommands::selectedField(const QString& doing) const {
    const DataGrid& grid = m_window.listGrid();
    grid.dataSet().requireOpen(
        QStringLiteral("nejdřív ho načtěte znovu nebo odeberte poslední podmínku filtru."));
    if (grid.dataSet().isEmpty())
        throw Error(QStringLiteral("Seznam je prázdný: není buňka, podle které by se dalo ") +
                    doing + u'.');
    // Only a column of the grid's own list: nothing typed ever names the field.
    const QString field = grid.selectedField();
    if (field.isEmpty())
        throw Error(QStringLiteral("Vyberte v seznamu buňku sloupce, se kterým se má pracovat."));
    return field;
}

FilterCell ListCommands::selectedCell(const QString& field) const {
    const DataSet& rows = m_window.listGrid().dataSet();
    const db::FieldInfo& info = rows.records().field(rows.columnOf(field));
    const ListValue value = rows.current(field);
    FilterCell cell;
    cell.isNull = value.isNull();
    cell.shown = cell.isNull ? QString() : m_window.listGrid().selectedText();
    switch (info.type) {
    case db::FieldType::Int32:
        cell.kind = FilterCell::Kind::Integer;
        cell.sqlText = QString::number(value.integer());
        break;
    case db::FieldType::Date:
        cell.kind = FilterCell::Kind::Date;
        cell.sqlText = value.date().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case db::FieldType::DateTime:
        cell.kind = FilterCell::Kind::DateTime;
        cell.sqlText = value.text().left(19);
        break;
    case db::FieldType::Other:
        cell.kind = info.numeric ? FilterCell::Kind::Decimal : FilterCell::Kind::Text;
        cell.sqlText = value.text();
        break;
    }
    return cell;
}

void ListCommands::Filtr1Click() {
    const DataGrid& grid = m_window.listGrid();
    // Without a cell the captions stay as they are: their commands refuse with a reason.
    if (!grid.dataSet().isOpen() || grid.dataSet().isEmpty() || grid.selectedIndex() < 0)
        return;
    const QString title = grid.selectedTitle();
    const QString value = grid.selectedText();
    for (int index = 0; index < 6; ++index)
        m_menu.operators[size_t(index)]->setText(
            title + operatorCaption(QString::fromLatin1(filterOperators[index])) + value);
}

void ListCommands::filterWith(int operatorIndex) {
    m_window.listState().znakSQL1 = QString::fromLatin1(filterOperators[operatorIndex]);
    UdelejFiltr();
}

void ListCommands::UdelejFiltr() {
    ListState& state = m_window.listState();
    const QString field = selectedField(QStringLiteral("filtrovat"));
    const FilterCell cell = selectedCell(field);
    const DataGrid& grid = m_window.listGrid();
    const FilterStep step = withCondition(state, field, grid.selectedTitle(), cell,
                                          grid.dataSet().connection().quoter());
    // Recorded first: a step that cannot be written leaves the filter as it was.
    PridejFiltr(state.JakySLO, step.filtrSQL1, step.textFiltr);
    state.filtrSQL1 = step.filtrSQL1;
    state.textFiltr = step.textFiltr;
    m_window.showNotice({});
    m_window.udelejSQL();
}

void ListCommands::zobrazitfiltr1Click() { messages().information(m_window.listState().textFiltr); }

void ListCommands::smazatcelfiltr1Click() {
    m_window.showNotice({});
    ListState& state = m_window.listState();
    SmazFiltr(state.JakySLO, state.filtrSQL1, state.textFiltr);
    m_window.udelejSQL();
}

void ListCommands::smazatposledn1Click() {
    // The line stepped back to is quoted anew on the connection: asked before the history
    // files change.
    m_window.listGrid().dataSet().connection().requireIdle();
    ListState& state = m_window.listState();
    QString fragment, text;
    ZpetFiltr(state.JakySLO, fragment, text);
    // A line the filter did not write (the file edited, or replaced) never reaches the
    // list's state nor a statement: it is stepped over to the line before it.
    const Quote quote = m_window.listGrid().dataSet().connection().quoter();
    int skipped = 0;
    while (!fragment.isEmpty()) {
        if (const std::optional<QString> checked = rewrittenFilterFragment(fragment, quote)) {
            fragment = *checked;
            break;
        }
        ++skipped;
        ZpetFiltr(state.JakySLO, fragment, text);
    }
    state.filtrSQL1 = fragment;
    state.textFiltr = text;
    if (state.filtrSQL1.isEmpty())
        smazatcelfiltr1Click();
    else
        m_window.udelejSQL();
    const QString lines = skipped == 1 ? QStringLiteral("přeskočen 1 řádek, který")
                          : skipped < 5 ? QStringLiteral("přeskočeny %1 řádky, které").arg(skipped)
                                        : QStringLiteral("přeskočeno %1 řádků, které").arg(skipped);
    m_window.showNotice(skipped == 0 ? QString()
                                     : QStringLiteral("Historie filtru %1: %2 tento program "
                                                      "nezapsal.")
                                           .arg(filterFilePath(state.JakySLO), lines));
}

void ListCommands::sortBy(bool descending) {
    m_window.listState().setridSQL1 =
        sortClause(selectedField(QStringLiteral("třídit")), descending);
    m_window.udelejSQL();
}

void ListCommands::Vyhledatvesloupci1Click() {
    if (!m_lookup && m_lookupSource)
        m_lookup = m_lookupSource();
    if (!m_lookup)
        return;
    const QString field = selectedField(QStringLiteral("hledat"));
    DataSet& rows = m_window.listGrid().dataSet();
    m_lookup->Tag = m_window.lookupMode();
    m_lookup->sloup = field;
    m_lookup->setWindowTitle(QStringLiteral("    vyhledat v ") + field);
    m_lookup->vyhl = m_window.listState().filtrTXT;
    m_lookup->exec();
    if (!m_lookup->vyhl.isEmpty())
        rows.locate(QStringLiteral("id"), m_lookup->vyhl);
}

// "sezóna 15.9.2025" has a dot but not the format's extension: it gets one as well.
QString withExtension(const QString& path, const QString& extension) {
    return QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0
               ? path
               : path + u'.' + extension;
}

QString ListCommands::askExportPath(const QString& caption, const QString& extension,
                                    const QString& filter) const {
    const QString proposed =
        platform::documentsFile(m_window.exportNames().fileName + u'.' + extension);
    const QString chosen = desktop().saveFileName(caption, proposed, filter, extension);
    if (chosen.isEmpty())
        return chosen;
    const QString path = withExtension(chosen, extension);
    // The dialog asked about the name it returned; a name completed here is asked about
    // here, or a file the user never named would be replaced.
    if (path != chosen && QFileInfo::exists(path) &&
        !messages().question(QStringLiteral("Soubor %1 už existuje. Chcete ho nahradit?")
                                 .arg(QDir::toNativeSeparators(path)),
                             caption))
        return {};
    return path;
}

void ListCommands::ExportdoCSV1Click() {
    const QString path = askExportPath(QStringLiteral("Export do CSV"), QStringLiteral("csv"),
                                       QStringLiteral("Soubory CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const DataGrid& grid = m_window.listGrid();
    exportCsv(grid, path, grid.window());
}

void ListCommands::ExportdoExcelu1Click() {
    const ReportModule& reports = reportModule(); // a missing module is said before the dialog
    const QString path = askExportPath(QStringLiteral("Export do Excelu"), QStringLiteral("xlsx"),
                                       QStringLiteral("Sešity Excelu (*.xlsx)"));
    if (path.isEmpty())
        return;
    const DataGrid& grid = m_window.listGrid();
    reports.exportXlsx(grid, m_window.exportNames(), m_window.listState().textFiltr, path,
                       grid.window());
}

} // namespace velmora
