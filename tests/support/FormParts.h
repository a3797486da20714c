#pragma once
#include <app/CellEditorStrip.h>
#include <app/CratePanel.h>
#include <app/TForm1.h>
#include <reports/SeasonOverview.h>
#include <widgets/DataGrid.h>
#include <widgets/DataSet.h>
#include <widgets/SpinEdit.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

// The main window's parts as test automation finds them: by their object names, the way
// a screen reader or a UI driver would, never through the window's own members. A part
// that is missing throws, which fails the test that asked for it.
template <class Part> Part* partOf(const QObject& window, const char* name) {
    auto* part = window.findChild<Part*>(QString::fromLatin1(name));
    if (!part)
        throw std::logic_error(std::string("the window has no part named ") + name);
    return part;
}

// Runs a window's action (a menu item, a button's or a shortcut's command) as the user's
// choice of it does.
inline void trigger(const QObject& window, const char* action) {
    partOf<QAction>(window, action)->trigger();
}

inline velmora::DataGrid* registerGrid(const velmora::TForm1& form) {
    return partOf<velmora::DataGrid>(form, "DBGrid1");
}
// The register's rows: the data set behind the grid.
inline velmora::DataSet* registerRows(const velmora::TForm1& form) {
    return partOf<velmora::DataSet>(form, "FDQuery1");
}
inline velmora::SpinEdit* seasonSelector(const velmora::TForm1& form) {
    return partOf<velmora::SpinEdit>(form, "RxSpinEditROKS");
}
// The change detection's timer, the following's own (the lookup dialog, a child of the
// window too, has a "Timer1" of its own), and its notice "změněná data - aktualizuj".
inline QTimer* changeTimer(const velmora::TForm1& form) {
    return partOf<QTimer>(*partOf<QObject>(form, "Sledovani"), "Timer1");
}
inline QPushButton* changeNotice(const velmora::TForm1& form) {
    return partOf<QPushButton>(form, "Button1");
}
inline velmora::CellEditorStrip* editorStrip(const velmora::TForm1& form) {
    return partOf<velmora::CellEditorStrip>(form, "editor");
}
inline QPlainTextEdit* noteBox(const velmora::TForm1& form) {
    return partOf<QPlainTextEdit>(form, "DBMemo1");
}
// "spojení přerušeno – obnovuji…"
inline QLabel* connectionNotice(const velmora::TForm1& form) {
    return partOf<QLabel>(form, "lblSpojeni");
}
inline velmora::CratePanel* cratePanel(const velmora::TForm1& form) {
    return partOf<velmora::CratePanel>(form, "PanelBedny");
}
inline QMenu* gridMenu(const velmora::TForm1& form) { return partOf<QMenu>(form, "PopupMenu1"); }
inline velmora::SeasonOverview* seasonOverview(const velmora::TForm1& form) {
    return partOf<velmora::SeasonOverview>(form, "FPrehled");
}
