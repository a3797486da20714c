#include "DatabaseError.h"

namespace velmora::db {
namespace {

// The numbers as the client library and the servers define them.
enum : unsigned {
    TooManyConnections = 1040,     // every connection the server allows is taken
    TooManyUserConnections = 1203, // the login's own limit of sessions at once
    UserLimitReached = 1226,       // the login's limit of sessions, queries or changes an hour
    DatabaseAccessDenied = 1044,   // the login has no rights on the database
    AccessDenied = 1045,           // wrong user or password
    UnknownDatabase = 1049,        // no such database
    ServerShutdown = 1053,         // the server is shutting down
    HostBlocked = 1129,            // too many failed connections from this host
    HostNotAllowed = 1130,         // no login of the server may connect from this host
    LockWaitTimeout = 1205,        // a row stayed locked by another session
    Deadlock = 1213,               // two sessions waited for each other
    ChangedSinceRead = 1020,       // snapshot isolation: a row changed since the first read
    QueryInterrupted = 1317,       // the statement was ended (KILL QUERY: the user stopped it)
    StatementTimeLimit = 1969,     // MariaDB: the statement ran past max_statement_time
    ExecutionTimeLimit = 3024,     // MySQL: the read ran past max_execution_time
    DataTooLong = 1406,            // a value longer than its column
    SessionKilled = 1927,          // MariaDB: the session was killed
    SocketError = 2002,            // cannot connect (local socket, or refused)
    HostError = 2003,              // cannot connect to the server's address
    UnknownHost = 2005,            // the server's name is not known to the network
    ServerGoneAway = 2006,         // the connection is gone
    ServerLost = 2013,             // lost during a command
    TlsError = 2026,               // the encrypted connection could not be set up
    ServerLostExtended = 2055,     // lost, with the system's reason
    AuthPluginMissing = 2059,      // the login's authentication plugin cannot be loaded
    SecureAuthRequired = 2061,     // caching_sha2_password over an unencrypted connection
    InactivityTimeout = 4031,      // MySQL 8: disconnected after wait_timeout
    NodeNotReady = 1047,           // a cluster's node leaving or joining takes no commands
    LoginNotAllowed = 5010,        // the server asked for a login method the program refuses
};

// Why an encrypted session could not be made, from the client library's text: the server
// offers no TLS, its certificate is not for the name the settings give it, or it is not
// signed by the settings' CA (or has expired).
QString tlsSentence(const QString& reason) {
    const QString after = QStringLiteral(" Program se nepřipojil a serveru nic neposlal. "
                                         "Zavolejte správci databáze.");
    if (reason.contains(QLatin1String("does not support"), Qt::CaseInsensitive) ||
        reason.contains(QLatin1String("not encrypted"), Qt::CaseInsensitive))
        return QStringLiteral("Databázový server nenabízí šifrované spojení, sdílené nastavení "
                              "(SSLCA) ho však vyžaduje.") +
               after;
    if (reason.contains(QLatin1String("Validation of SSL server certificate"), Qt::CaseInsensitive))
        return QStringLiteral("Certifikát databázového serveru neověřen: neplatí pro jméno nebo "
                              "adresu serveru ze sdíleného nastavení (IP).") +
               after;
    if (reason.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        return QStringLiteral("Certifikát databázového serveru neověřen: nevydala ho "
                              "certifikační autorita ze sdíleného nastavení (SSLCA), nebo mu "
                              "skončila platnost.") +
               after;
    return QStringLiteral("Šifrované spojení (TLS/SSL) s databázovým serverem se nepodařilo "
                          "navázat. Zavolejte správci databáze: šifrování serveru a této "
                          "stanice si neodpovídá.");
}

// What made a statement fail, without what it means for the command around it.
QString statementCause(unsigned code) {
    switch (code) {
    case LockWaitTimeout:
        return QStringLiteral("Záznam právě mění jiná pracovní stanice a čekání na něj vypršelo");
    case Deadlock:
    case ChangedSinceRead:
        return QStringLiteral("Změna se střetla se změnou z jiné pracovní stanice");
    case DataTooLong:
        return QStringLiteral("Zadaná hodnota je pro toto pole příliš dlouhá");
    case QueryInterrupted:
        return QStringLiteral("Čekání na odpověď databázového serveru bylo přerušeno a příkaz "
                              "byl na serveru ukončen");
    case StatementTimeLimit:
    case ExecutionTimeLimit:
        return QStringLiteral("Databázový server příkaz nestihl v časovém limitu a sám ho "
                              "ukončil");
    default:
        return {};
    }
}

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
    case UnknownHost:
        return QStringLiteral("Databázový server uvedený ve sdíleném nastavení nelze v síti "
                              "najít: jeho jméno neexistuje nebo ho síť nezná. Zkontrolujte "
                              "jméno serveru v nastavení, případně zavolejte správci sítě.");
    case DatabaseAccessDenied: // also a database that is not there, to a login without rights
        return QStringLiteral("Přihlašovací jméno ze sdíleného nastavení nemá přístup k "
                              "databázi uvedené v nastavení, nebo taková databáze na serveru "
                              "není. Zavolejte správci databáze, aby jménu přidělil práva k "
                              "databázi nebo opravil její název v nastavení.");
    case HostNotAllowed:
        return QStringLiteral("Databázový server nepřijímá připojení z tohoto počítače. "
                              "Zavolejte správci databáze, aby tomuto počítači přístup "
                              "povolil.");
    case HostBlocked:
        return QStringLiteral("Databázový server zablokoval tento počítač po mnoha "
                              "nepovedených pokusech o připojení. Zavolejte správci databáze: "
                              "odblokuje ho příkazem FLUSH HOSTS (mariadb-admin flush-hosts).");
    case TooManyConnections:
        return QStringLiteral("Databázový server má obsazena všechna spojení, která dovoluje. "
                              "Zkuste to prosím znovu za chvíli; trvá-li to, zavolejte správci "
                              "databáze.");
    case TooManyUserConnections:
        return QStringLiteral("Přihlášení programu má na databázovém serveru otevřeno tolik "
                              "spojení, kolik smí. Zkuste to prosím znovu za chvíli; trvá-li "
                              "to, zavolejte správci databáze.");
    case UserLimitReached:
        return QStringLiteral("Přihlášení programu vyčerpalo hodinový limit databázového "
                              "serveru. Zkuste to prosím znovu později; trvá-li to, zavolejte "
                              "správci databáze.");
    case LoginNotAllowed:
        return QStringLiteral("Databázový server žádá ověření, které by mohlo prozradit heslo "
                              "(heslo bez ochrany); program se proto nepřihlásil. Zavolejte "
                              "správci databáze: přihlášení programu má používat ověření "
                              "mysql_native_password, ed25519 nebo caching_sha2_password.");
    case AuthPluginMissing:
        return QStringLiteral("Přihlašovací jméno ze sdíleného nastavení používá způsob "
                              "ověření, pro který tato stanice nemá zásuvný modul. Zavolejte "
                              "správci databáze, aby jménu nastavil jiný způsob ověření nebo "
                              "na stanici modul doinstaloval.");
    case SecureAuthRequired:
        return QStringLiteral("Přihlašovací jméno ze sdíleného nastavení se smí přihlásit jen "
                              "šifrovaným spojením (ověření caching_sha2_password), spojení se "
                              "serverem však šifrované není. Zavolejte správci databáze, aby "
                              "jménu nastavil jiný způsob ověření nebo zapnul šifrování.");
    case LockWaitTimeout:
    case Deadlock:
    case ChangedSinceRead:
        return statementCause(code) +
               QStringLiteral("; nic nebylo uloženo. Zkuste to prosím znovu.");
    case DataTooLong:
    case QueryInterrupted:
        return statementCause(code) + QStringLiteral("; nic nebylo uloženo.");
    case StatementTimeLimit:
    case ExecutionTimeLimit:
        return statementCause(code) +
               QStringLiteral("; nic nebylo uloženo. Zkuste to prosím znovu za chvíli; trvá-li "
                              "to, zavolejte správci databáze.");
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
    case NodeNotReady:
        return true;
    default:
        return false;
    }
}

bool isUnreachable(unsigned code) { return code == SocketError || code == HostError; }

QString databaseErrorDetails(unsigned code, const QString& reason, const QString& server) {
    return QStringLiteral("(server %1: %2; chyba %3)").arg(server, reason).arg(code);
}

namespace {

QString withDetails(const QString& czech, unsigned code, const QString& reason,
                    const QString& server) {
    return czech + u'\n' + databaseErrorDetails(code, reason, server);
}

} // namespace

QString databaseErrorCause(unsigned code, const QString& reason) {
    QString cause = statementCause(code);
    if (cause.isEmpty())
        cause = code == TlsError ? tlsSentence(reason) : sentence(code);
    if (cause.isEmpty())
        cause = reason.trimmed();
    if (!cause.endsWith(u'.'))
        cause += u'.';
    return cause;
}

QString databaseErrorText(unsigned code, const QString& reason, const QString& server) {
    const QString czech = code == TlsError ? tlsSentence(reason) : sentence(code);
    return czech.isEmpty() ? reason : withDetails(czech, code, reason, server);
}

void throwDatabaseError(unsigned code, const QString& reason, const QString& server) {
    throw DatabaseError(databaseErrorText(code, reason, server), code, reason, server);
}

// Whatever ended the session, or kept a new one from being made, the user reads that the
// connection was lost: the reason is for the administrator.
ConnectionLost::ConnectionLost(unsigned code, const QString& reason, const QString& server,
                               quint64 outage)
    : DatabaseError(withDetails(sentence(ServerLost), code, reason, server), code, reason, server),
      m_outage(outage) {}

ConnectionLost ConnectionLost::notYet(unsigned code, const QString& reason, const QString& server,
                                      quint64 outage) {
    ConnectionLost lost(withDetails(QStringLiteral("Databázový server zatím neodpovídá. Program "
                                                   "se k němu připojí sám, jakmile bude "
                                                   "dostupný."),
                                    code, reason, server),
                        code, reason, server, outage);
    lost.m_news = false;
    return lost;
}

ConnectionLost ConnectionLost::notSentAgain(const QString& czech, unsigned code,
                                            const QString& reason, const QString& server,
                                            quint64 outage) {
    ConnectionLost lost(withDetails(czech, code, reason, server), code, reason, server, outage);
    lost.m_resendable = false;
    return lost;
}

ConnectionLost ConnectionLost::timedOut(unsigned code, const QString& reason, const QString& server,
                                        unsigned seconds, bool ended) {
    return notSentAgain(
        QStringLiteral("Databázový server neodpověděl do %1 s. Příkaz nebyl poslán znovu")
                .arg(seconds) +
            (ended ? QStringLiteral(" a byl na serveru ukončen.")
                   : QStringLiteral("; zda na serveru ještě běží, program nezjistil.")) +
            QStringLiteral(" Zkuste to prosím znovu za chvíli; trvá-li to, zavolejte správci "
                           "databáze."),
        code, reason, server, 0);
}

ConnectionLost ConnectionLost::stopped(unsigned code, const QString& reason, const QString& server,
                                       quint64 outage) {
    return notSentAgain(QStringLiteral("Čekání na odpověď databázového serveru bylo přerušeno; "
                                       "zda příkaz na serveru proběhl, zatím nelze zjistit. "
                                       "Program se k serveru připojí znovu, jakmile odpoví."),
                        code, reason, server, outage);
}

ConnectionLost ConnectionLost::withNote(const QString& note) const {
    ConnectionLost noted(message() + note, code(), reason(), server(), m_outage);
    noted.m_resendable = m_resendable;
    return noted;
}

bool tlsHandshakeCut(const QString& reason) {
    // The client library's words, in English (OpenSSL) or in the language of Windows (its
    // own TLS, whose Czech texts say "ukončeno" of a reset and "časový limit" of a time-out).
    for (const char* words : {"unexpected eof", "reset by peer", "broken pipe", "timed out",
                              "timeout", "ukončeno", "časový limit"})
        if (reason.contains(QString::fromUtf8(words), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace velmora::db
