#pragma once
#include "CzechLocale.h"
#include "RecordingDesktop.h"
#include "RecordingMessages.h"
#include "TestDatabase.h"
#include "WorkDir.h"

#include <app/ProgramWindows.h>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A test database, a working directory whose shared settings lead to it, recorded
// message boxes and dialogs, and the main window started on them as the program starts it.
class FormFixture : public ::testing::Test {
protected:
    void SetUp() override { work.writeSettings(database.params()); }
    // Creates the windows as the program does and shows the main window (start-up and
    // the first register build).
    velmora::TForm1& start();
    // Text of a displayed register cell by field name.
    QString cell(int row, const QString& field) const;
    // Grid column of a register field; -1 when the grid does not show it.
    int columnOf(const QString& field) const;
    // Puts the register's cursor on a cell, as a click would.
    void select(int row, const QString& field);
    // PARTIECELA of every row as the register shows them.
    QStringList shownLots() const;
    // "Změnit" on a cell; the note, which the designed grid does not show, from the note box.
    void change(int row, const QString& field);
    // Types into the focused editor as a user would, replacing its content.
    void type(const QString& text);
    void savePicture(QWidget& widget, const QString& name) const;

    TestDatabase database;
    WorkDir work;
    RecordingMessages boxes;
    RecordingDesktop desktop;
    std::unique_ptr<velmora::TForm1> form;
    std::unique_ptr<velmora::TfrmBedny> sheet;
    velmora::TFhledat* lookup = nullptr; // the main window's child
    // Called by start() between creating the windows and showing the main window.
    std::function<void(velmora::TForm1&)> beforeShow;
};

// Types as a user would; QTest types ASCII only, so other characters arrive as the key
// events a Czech keyboard sends.
void typeText(QWidget* widget, const QString& text);

// What a screen reader announces for a control.
QString accessibleName(QWidget* control);
// Object names (or class names) of the visible controls of `window` that take the
// keyboard focus and have no accessible name.
QStringList unnamedControls(QWidget& window);
