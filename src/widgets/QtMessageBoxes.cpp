#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {
namespace {
QString title() { return QGuiApplication::applicationDisplayName(); }
} // namespace

void QtMessageBoxes::information(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), title(), text);
}

void QtMessageBoxes::error(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), title(), text);
}

bool QtMessageBoxes::question(const QString& text, const QString& caption) {
    return QMessageBox::question(QApplication::activeWindow(), caption, text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtMessageBoxes::confirmDelete(const QString& text) {
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtMessageBoxes::refusal(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), title(), text, QMessageBox::Retry);
}

bool QtMessageBoxes::riskyQuestion(const QString& text, const QString& caption) {
    return QMessageBox::warning(QApplication::activeWindow(), caption, text,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace velmora
