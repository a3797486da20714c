#include "DatabaseError.h"

namespace velmora::db {
namespace {

// The numbers as the client library and the servers define them.
enum : unsigned {
    ServerShutdown = 1053,     // the server is shutting down
    AccessDenied = 1045,       // wrong user or password
    UnknownDatabase = 1049,    // no such database
    LockWaitTimeout = 1205,    // a row stayed locked by another session
    Deadlock = 1213,           // two sessions waited for each other
    DataTooLong = 1406,        // a value longer than its column
    SessionKilled = 1927,      // MariaDB: the session was killed
    InactivityTimeout = 4031,  // MySQL 8: disconnected after wait_timeout
    SocketError = 2002,        // cannot connect (local socket, or refused)
    HostError = 2003,          // cannot connect to the server's address
    ServerGoneAway = 2006,     // the connection is gone
    ServerLost = 2013,         // lost during a command
    ServerLostExtended = 2055, // lost, with the system's reason
};

QString sentence(unsigned code) {
    if (isConnectionLoss(code))
        return QStringLiteral("Spojení s databází bylo přerušeno. Zkuste to prosím znovu za "
                              "chvíli.");
    switch (code) {
    case SocketError:
    case HostError:
        return QStringLiteral("K databázovému serveru se nelze připojit: server neběží nebo "
                              "není v síti dostupný.");
    case AccessDenied:
        return QStringLiteral("Databázový server odmítl přihlášení: jméno nebo heslo ve "
                              "sdíleném nastavení neplatí.");
    case UnknownDatabase:
        return QStringLiteral("Databáze uvedená ve sdíleném nastavení na serveru není.");
    case LockWaitTimeout:
        return QStringLiteral("Záznam právě mění jiná pracovní stanice a čekání na něj "
                              "vypršelo; nic nebylo uloženo. Zkuste to prosím znovu.");
    case Deadlock:
        return QStringLiteral("Změna se střetla se změnou z jiné pracovní stanice; nic nebylo "
                              "uloženo. Zkuste to prosím znovu.");
    case DataTooLong:
        return QStringLiteral("Zadaná hodnota je pro toto pole příliš dlouhá; nic nebylo "
                              "uloženo.");
    default:
        return {};
    }
}

} // namespace

bool isConnectionLoss(unsigned code) {
    switch (code) {
    case ServerGoneAway:
    case ServerLost:
    case ServerLostExtended:
    case ServerShutdown:
    case InactivityTimeout:
    case SessionKilled:
        return true;
    default:
        return false;
    }
}

bool isUnreachable(unsigned code) { return code == SocketError || code == HostError; }

namespace {

QString withDetails(const QString& czech, unsigned code, const QString& reason,
                    const QString& server) {
    return czech + u'\n' +
           QStringLiteral("(server %1: %2; chyba %3)").arg(server, reason).arg(code);
}

} // namespace

QString databaseErrorText(unsigned code, const QString& reason, const QString& server) {
    const QString czech = sentence(code);
    return czech.isEmpty() ? reason : withDetails(czech, code, reason, server);
}

void throwDatabaseError(unsigned code, const QString& reason, const QString& server) {
    throw DatabaseError(databaseErrorText(code, reason, server), code, reason);
}

// Whatever ended the session, or kept a new one from being made, the user reads that the
// connection was lost: the reason is for the administrator.
ConnectionLost::ConnectionLost(unsigned code, const QString& reason, const QString& server,
                               quint64 outage)
    : DatabaseError(withDetails(sentence(ServerLost), code, reason, server), code, reason),
      m_outage(outage) {}

ConnectionLost ConnectionLost::notYet(unsigned code, const QString& reason, const QString& server,
                                      quint64 outage) {
    ConnectionLost lost(withDetails(QStringLiteral("Databázový server zatím neodpovídá. Program "
                                                   "se k němu připojí sám, jakmile bude "
                                                   "dostupný."),
                                    code, reason, server),
                        code, reason, outage);
    lost.m_news = false;
    return lost;
}

ConnectionLost ConnectionLost::withNote(const QString& note) const {
    return ConnectionLost(message() + note, code(), reason(), m_outage);
}

} // namespace velmora::db
