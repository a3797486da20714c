#include "AuthSwitchServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One packet: three bytes of length, the sequence number, the payload.
QByteArray packet(const QByteArray& payload, char sequence) {
    QByteArray bytes;
    const auto length = quint32(payload.size());
    bytes.append(char(length & 0xff)).append(char((length >> 8) & 0xff));
    bytes.append(char((length >> 16) & 0xff)).append(sequence);
    return bytes + payload;
}

QByteArray greeting(bool offerTls) {
    // mysql_native_password's 20 bytes of scramble, in two parts.
    const QByteArray scramble("abcdefghijklmnopqrst");
    // Protocol 4.1, plugin auth; and LOAD DATA LOCAL offered (0x80), as an impostor would.
    const quint32 capabilities =
        0x1 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x200000;
    const quint32 offered = capabilities | (offerTls ? 0x800 : 0);
    QByteArray hello;
    hello.append(char(10)).append("5.5.5-10.11.0-MariaDB").append('\0');
    hello.append("\x07\0\0\0", 4); // thread id
    hello.append(scramble.left(8)).append('\0');
    hello.append(char(offered & 0xff)).append(char((offered >> 8) & 0xff));
    hello.append(char(33));    // utf8
    hello.append("\x02\0", 2); // autocommit
    hello.append(char((offered >> 16) & 0xff)).append(char((offered >> 24) & 0xff));
    hello.append(char(21)); // length of the whole scramble with its end
    hello.append(QByteArray(10, '\0'));
    hello.append(scramble.mid(8)).append('\0');
    hello.append("mysql_native_password").append('\0');
    return hello;
}

// Reads what comes within `milliseconds`, until the client closes; empty when nothing.
QByteArray readSome(int socket, int milliseconds) {
    QByteArray read;
    pollfd wait{socket, POLLIN, 0};
    while (::poll(&wait, 1, milliseconds) > 0) {
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        read.append(buffer, qsizetype(got));
        milliseconds = 300; // the rest of a packet comes at once
    }
    return read;
}

} // namespace

AuthSwitchServer::AuthSwitchServer(QByteArray method, QByteArray data, QByteArray next)
    : AuthSwitchServer(std::move(method), std::move(data), std::move(next), false) {}

AuthSwitchServer::AuthSwitchServer(HangUpAtTls) : AuthSwitchServer({}, {}, {}, true) {}

AuthSwitchServer::AuthSwitchServer(QByteArray method, QByteArray data, QByteArray next,
                                   bool hangUpAtTls)
    : m_method(std::move(method)), m_data(std::move(data)), m_next(std::move(next)),
      m_hangUpAtTls(hangUpAtTls) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the login server could not listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

AuthSwitchServer::~AuthSwitchServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

void AuthSwitchServer::serve() {
    pollfd wait{m_listener, POLLIN, 0};
    if (::poll(&wait, 1, 10000) <= 0)
        return;
    const int client = ::accept(m_listener, nullptr, nullptr);
    if (client < 0)
        return;
    const QByteArray hello = packet(greeting(m_hangUpAtTls), 0);
    ::send(client, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
    const QByteArray login = readSome(client, 5000);
    const bool loginCame = !login.isEmpty() && !m_hangUpAtTls;
    QByteArray after, afterNext;
    if (loginCame) {
        const QByteArray change = packet('\xfe' + m_method + '\0' + m_data, 2);
        ::send(client, change.constData(), size_t(change.size()), MSG_NOSIGNAL);
        after = readSome(client, 3000);
        if (!after.isEmpty() && !m_next.isEmpty()) {
            const QByteArray next = packet(m_next, 4);
            ::send(client, next.constData(), size_t(next.size()), MSG_NOSIGNAL);
            afterNext = readSome(client, 3000);
        }
    }
    ::close(client);
    const std::lock_guard lock(m_mutex);
    m_loginCame = loginCame;
    m_login = login;
    m_afterSwitch = after;
    m_afterNext = afterNext;
}

QByteArray AuthSwitchServer::afterSwitch() {
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_afterSwitch;
}

QByteArray AuthSwitchServer::afterNext() {
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_afterNext;
}

QByteArray AuthSwitchServer::login() {
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_login;
}

bool AuthSwitchServer::loginCame() {
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_loginCame;
}
