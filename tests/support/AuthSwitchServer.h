#pragma once
#include <QByteArray>
#include <QString>
#include <mutex>
#include <thread>

// Not a database: a listener on loopback that greets one client as a MySQL server would
// (handshake v10 offering mysql_native_password), reads its login, then asks it to switch
// to another login method (`method`, with `data` for it) and records whatever the client
// sends after that until it closes or a few seconds pass. A method that hands the password
// over as it is shows the password in what was recorded.
class AuthSwitchServer {
public:
    AuthSwitchServer(QByteArray method, QByteArray data = {});
    ~AuthSwitchServer();
    AuthSwitchServer(const AuthSwitchServer&) = delete;
    AuthSwitchServer& operator=(const AuthSwitchServer&) = delete;

    QString port() const { return QString::number(m_port); }
    // Waits until the exchange is over; what the client sent after the switch, and whether
    // it got that far (its login came).
    QByteArray afterSwitch();
    bool loginCame();

private:
    void serve();

    QByteArray m_method;
    QByteArray m_data;
    int m_listener = -1;
    unsigned m_port = 0;
    std::mutex m_mutex;
    QByteArray m_afterSwitch;
    bool m_loginCame = false;
    std::thread m_thread;
};
