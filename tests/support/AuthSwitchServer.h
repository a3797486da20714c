#pragma once
#include <QByteArray>
#include <QString>
#include <mutex>
#include <thread>

// Not a database: a listener on loopback that greets one client as a MySQL server would
// (handshake v10 offering mysql_native_password), reads its login, then asks it to switch
// to another login method (`method`, with `data` for it) and records whatever the client
// sends after that until it closes or a few seconds pass. A method that hands the password
// over as it is shows the password in what was recorded. `next`, where given, is the
// server's answer to the client's first reply after the switch, and the client's reply to
// it is recorded as well (afterNext).
class AuthSwitchServer {
public:
    AuthSwitchServer(QByteArray method, QByteArray data = {}, QByteArray next = {});
    // Instead: offers TLS in its greeting and hangs up once the client asks for it, as a
    // network that drops in the middle of the handshake.
    struct HangUpAtTls {};
    explicit AuthSwitchServer(HangUpAtTls);
    ~AuthSwitchServer();
    AuthSwitchServer(const AuthSwitchServer&) = delete;
    AuthSwitchServer& operator=(const AuthSwitchServer&) = delete;

    QString port() const { return QString::number(m_port); }
    // Waits until the exchange is over; what the client sent after the switch, and whether
    // it got that far (its login came).
    QByteArray afterSwitch();
    bool loginCame();
    QByteArray afterNext();
    // The client's login as it came, its packet header first.
    QByteArray login();

private:
    AuthSwitchServer(QByteArray method, QByteArray data, QByteArray next, bool hangUpAtTls);
    void serve();

    QByteArray m_method;
    QByteArray m_data;
    QByteArray m_next;
    bool m_hangUpAtTls = false;
    int m_listener = -1;
    unsigned m_port = 0;
    std::mutex m_mutex;
    QByteArray m_afterSwitch;
    QByteArray m_afterNext;
    bool m_loginCame = false;
    QByteArray m_login;
    std::thread m_thread;
};
