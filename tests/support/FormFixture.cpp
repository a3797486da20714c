#include "FormFixture.h"
#include "FormParts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

velmora::TForm1& FormFixture::start() {
    velmora::ProgramWindows windows = velmora::createProgramWindows();
    form = std::move(windows.form1);
    sheet = std::move(windows.frmBedny);
    lookup = windows.Fhledat;
    if (beforeShow)
        beforeShow(*form);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
}

QString FormFixture::cell(int row, const QString& field) const {
    const velmora::DataGrid& grid = *registerGrid(*form);
    const auto columns = grid.columns();
    for (int column = 0; column < int(columns.size()); ++column)
        if (columns[size_t(column)].field == field)
            return grid.model()->index(row, column).data().toString();
    return QStringLiteral("<no column %1>").arg(field);
}

int FormFixture::columnOf(const QString& field) const {
    const velmora::GridColumns columns = registerGrid(*form)->columns();
    for (int index = 0; index < int(columns.size()); ++index)
        if (columns[size_t(index)].field == field)
            return index;
    return -1;
}

void FormFixture::select(int row, const QString& field) {
    registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(row, columnOf(field)));
}

QStringList FormFixture::shownLots() const {
    QStringList lots;
    for (int row = 0; row < registerGrid(*form)->model()->rowCount(); ++row)
        lots << cell(row, QStringLiteral("PARTIECELA"));
    return lots;
}

void FormFixture::savePicture(QWidget& widget, const QString& name) const {
    QDir().mkpath(QStringLiteral(VELMORA_PICTURE_DIR));
    const QPixmap picture = widget.grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(
        picture.save(QStringLiteral(VELMORA_PICTURE_DIR "/") + name + QStringLiteral(".png")))
        << name.toStdString();
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

QString accessibleName(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

QStringList unnamedControls(QWidget& window) {
    QStringList unnamed;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus) ||
            control->focusProxy())
            continue;
        if (accessibleName(control).trimmed().isEmpty())
            unnamed << (control->objectName().isEmpty()
                            ? QString::fromLatin1(control->metaObject()->className())
                            : control->objectName());
    }
    return unnamed;
}

void FormFixture::change(int row, const QString& field) {
    if (field == QLatin1String("POZNAMKA")) {
        registerRows(*form)->setCurrentRow(row);
        trigger(*form, "ZmenitPoznamku1");
        return;
    }
    select(row, field);
    trigger(*form, "Zmnit1");
}

void FormFixture::type(const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (auto* line = qobject_cast<QLineEdit*>(focused))
        line->selectAll();
    if (auto* note = qobject_cast<QPlainTextEdit*>(focused))
        note->selectAll();
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(focused, Qt::Key_Return);
        if (lines[i].isEmpty() && lines.size() == 1)
            QTest::keyClick(focused, Qt::Key_Delete);
        typeText(focused, lines[i]);
    }
}
