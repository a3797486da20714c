#pragma once
#include "GridMenu.h"
#include "ListStatements.h"

#include <QObject>
#include <functional>

class QWidget;

namespace velmora {

// The path a save dialog gave, with `extension` added to a bare name ("export" is
// "export.csv"); a name with an extension of its own is kept.
QString withExtension(const QString& path, const QString& extension);

class ListWindow;
class TFhledat;

// The filter, sort and search commands of a list window's grid menu, written once for
// every window that implements ListWindow. Each command acts on the grid's selected cell.
class ListCommands : public QObject {
    Q_OBJECT
public:
    // Binds the commands to the items `menu` holds (made by addGridCommands).
    ListCommands(ListWindow& window, const GridMenuActions& menu, TFhledat* lookup,
                 QObject* parent = nullptr);

    // The lookup dialog, asked for at the first search (a window that makes it then).
    void setLookup(std::function<TFhledat*()> source) { m_lookupSource = std::move(source); }

    // "Filtr" opens: the six items show title, operator and the cell's value.
    void Filtr1Click();
    void Nf1Click() { filterWith(0); }
    void Nf2Click() { filterWith(1); }
    void Nf3Click() { filterWith(2); }
    void Nf4Click() { filterWith(3); }
    void Nf5Click() { filterWith(4); }
    void Nf6Click() { filterWith(5); }
    // Adds the condition of the selected cell, records the step, re-reads the list.
    void UdelejFiltr();
    void zobrazitfiltr1Click();
    void smazatcelfiltr1Click();
    void smazatposledn1Click();
    void Setditpodlesloupce1Click() { sortBy(false); }
    void Setditsestupn1Click() { sortBy(true); }
    void Vyhledatvesloupci1Click();
    // "Export do CSV…": the list as shown, to a file the user picks.
    void ExportdoCSV1Click();
    // "Export do Excelu…": the same as a workbook that keeps every value's type.
    void ExportdoExcelu1Click();

private:
    // The file the user picks for an export, proposed in the documents folder under the
    // list's name; a bare name gets `extension`. Empty when the user cancels.
    QString askExportPath(const QString& caption, const QString& extension,
                          const QString& filter) const;
    void filterWith(int operatorIndex);
    void sortBy(bool descending);
    // The selected column's field, or an Error saying why there is none to act on.
    // The selected cell's field; refuses, naming what the user was `doing`, without one.
    QString selectedField(const QString& doing) const;
    // The selected cell of that field, as a filter condition takes it.
    FilterCell selectedCell(const QString& field) const;

    ListWindow& m_window;
    GridMenuActions m_menu;
    TFhledat* m_lookup;
    std::function<TFhledat*()> m_lookupSource;
};

} // namespace velmora
