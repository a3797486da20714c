#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace velmora {

// The one exception type of the program: every failure a user should read
// (database, file, conversion) travels as an Error up to the action's guard.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// "Soubor <path> nelze zapsat: <reason>" and "… nelze přečíst: …", the path written as the
// workstation writes paths.
Error fileWriteError(const QString& path, const QString& reason);
Error fileReadError(const QString& path, const QString& reason);

} // namespace velmora
