#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {
namespace {
QString title() { return QGuiApplication::applicationName(); }
} // namespace

QString boxText(const QString& text) {
    // Messages written for the other platform break lines with a lone CR, which a Qt
    // label shows as nothing at all.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

void QtMessageBoxes::information(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), title(), boxText(text));
}

void QtMessageBoxes::error(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), title(), boxText(text));
}

bool QtMessageBoxes::question(const QString& text, const QString& caption) {
    return QMessageBox::question(QApplication::activeWindow(), caption, boxText(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtMessageBoxes::confirmDelete(const QString& text) {
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"),
                                 boxText(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtMessageBoxes::refusal(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), title(), boxText(text), QMessageBox::Retry);
}

bool QtMessageBoxes::riskyQuestion(const QString& text, const QString& caption) {
    return QMessageBox::warning(QApplication::activeWindow(), caption, boxText(text),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace velmora
