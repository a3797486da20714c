#include "FaultProxy.h"

#include "FreePort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// What the proxy reads of the MySQL protocol (no TLS, no compression).
constexpr char comQuery = 0x03;
constexpr unsigned moreResultsExist = 0x0008;
constexpr quint32 clientDeprecateEof = 1u << 24;
constexpr int longestPayload = 0xFFFFFF; // a payload this long goes on in the next packet
// An answer that cannot be followed packet by packet is whole once the server has said
// nothing for this long.
constexpr auto quietPeriod = 500ms;
// The server is read no further while this much waits for a slow client.
constexpr qsizetype backlogLimit = 4 << 20;

unsigned byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<uchar>(bytes[at]); }

unsigned littleEndian(const QByteArray& bytes, qsizetype at, int width) {
    unsigned value = 0;
    for (int i = 0; i < width; ++i)
        value |= byteAt(bytes, at + i) << (8 * i);
    return value;
}

// A length-encoded integer at `at`, which moves past it; nothing where there is none.
std::optional<quint64> lengthEncoded(const QByteArray& bytes, qsizetype& at) {
    if (at >= bytes.size())
        return std::nullopt;
    const unsigned first = byteAt(bytes, at);
    const int width = first < 0xFB    ? 0
                      : first == 0xFC ? 2
                      : first == 0xFD ? 3
                      : first == 0xFE ? 8
                                      : -1;
    if (width < 0 || at + 1 + width > bytes.size())
        return std::nullopt;
    ++at;
    if (width == 0)
        return first;
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint64(byteAt(bytes, at + i)) << (8 * i);
    at += width;
    return value;
}

// The status flags of an OK packet: after the header, the affected rows and the insert id.
std::optional<unsigned> okStatus(const QByteArray& payload) {
    qsizetype at = 1;
    if (!lengthEncoded(payload, at) || !lengthEncoded(payload, at) || at + 2 > payload.size())
        return std::nullopt;
    return littleEndian(payload, at, 2);
}

// The status flags of an EOF packet: after the header and the warnings.
std::optional<unsigned> eofStatus(const QByteArray& payload) {
    if (payload.size() < 5)
        return std::nullopt;
    return littleEndian(payload, 3, 2);
}

struct Packet {
    int sequence = 0;
    int length = 0;
    QByteArray payload;
};

// Cuts a byte stream into packets: 3-byte little-endian payload length, sequence number,
// payload.
class PacketSplitter {
public:
    void add(const char* bytes, qsizetype size) { m_buffer.append(bytes, size); }
    std::optional<Packet> next() {
        if (m_buffer.size() - m_start < 4)
            return std::nullopt;
        const int length = int(littleEndian(m_buffer, m_start, 3));
        if (m_buffer.size() - m_start < 4 + length) {
            m_buffer.remove(0, m_start); // keeps the buffer to the packet being read
            m_start = 0;
            return std::nullopt;
        }
        Packet packet{int(byteAt(m_buffer, m_start + 3)), length,
                      m_buffer.mid(m_start + 4, length)};
        m_start += 4 + length;
        return packet;
    }

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

// Follows the server's answer to one command, result by result, to its end: an OK, ERR or
// EOF packet whose status lacks "more results exist" (a command of several statements has
// one result each; an error ends it).
class AnswerReader {
public:
    enum class Verdict { Going, Whole, Unreadable };
    explicit AnswerReader(bool deprecateEof) : m_deprecateEof(deprecateEof) {}

    Verdict read(const Packet& packet) {
        const bool continued = m_continues;
        m_continues = packet.length == longestPayload;
        if (continued)
            return Verdict::Going; // the rest of a long row
        const QByteArray& payload = packet.payload;
        if (payload.isEmpty())
            return Verdict::Unreadable;
        const unsigned header = byteAt(payload, 0);
        switch (m_step) {
        case Step::Result:
            if (header == 0x00)
                return endOfResult(okStatus(payload));
            if (header == 0xFF)
                return error(payload);
            return columnCount(payload);
        case Step::Columns:
            if (--m_columnsLeft == 0)
                m_step = m_deprecateEof ? Step::Rows : Step::ColumnsEnd;
            return Verdict::Going;
        case Step::ColumnsEnd:
            if (header != 0xFE || packet.length >= 9)
                return Verdict::Unreadable;
            m_step = Step::Rows;
            return Verdict::Going;
        case Step::Rows:
            if (header == 0xFF)
                return error(payload);
            // A row starting with 0xFE would hold a value of 16 MB at least.
            if (header == 0xFE && packet.length < (m_deprecateEof ? longestPayload : 9))
                return endOfResult(m_deprecateEof ? okStatus(payload) : eofStatus(payload));
            return Verdict::Going;
        }
        return Verdict::Unreadable;
    }

private:
    enum class Step { Result, Columns, ColumnsEnd, Rows };

    Verdict columnCount(const QByteArray& payload) {
        qsizetype at = 0;
        const std::optional<quint64> columns = lengthEncoded(payload, at);
        // 0xFB asks for a local file; a server that caches column definitions may say
        // none follow.
        if (!columns || *columns == 0 || (at < payload.size() && byteAt(payload, at) == 0))
            return Verdict::Unreadable;
        m_columnsLeft = *columns;
        m_step = Step::Columns;
        return Verdict::Going;
    }

    Verdict endOfResult(std::optional<unsigned> status) {
        if (!status)
            return Verdict::Unreadable;
        m_step = Step::Result;
        return *status & moreResultsExist ? Verdict::Going : Verdict::Whole;
    }

    // An error ends the command, but a progress report (number 0xFFFF) is not one.
    static Verdict error(const QByteArray& payload) {
        const bool progress = payload.size() >= 3 && littleEndian(payload, 1, 2) == 0xFFFF;
        return progress ? Verdict::Going : Verdict::Whole;
    }

    bool m_deprecateEof;
    Step m_step = Step::Result;
    quint64 m_columnsLeft = 0;
    bool m_continues = false;
};

void closeSocket(int& socket) {
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

// Small packets go out at once, as the client and server write them; a small send buffer
// makes a long answer wait in the proxy's own queue, as on a slow line, rather than in the
// system's.
void tune(int socket) {
    const int yes = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const int sendBuffer = 16 * 1024;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
}

sockaddr_in loopback(const QString& port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port.toUShort());
    return address;
}

// Sockets are not inherited by a server a test starts, which would keep the port open.
int newSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

std::runtime_error socketError(const QString& what, int code = errno) {
    return std::runtime_error(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(code))).toStdString());
}

} // namespace

// One client's connection and the proxy's own to the server.
struct FaultProxy::Link {
    struct Delayed {
        Clock::time_point due;
        QByteArray bytes;
    };
    // The answer being thrown away.
    struct Loss {
        AnswerReader answer;
        bool silently;
        PacketSplitter packets;
        bool unreadable = false; // whole after a quiet period
        Clock::time_point lastHeard = Clock::now();
    };

    int client = -1;
    int server = -1;
    bool silent = false; // forwards nothing and is polled no more; closed at the end only
    bool clientEnded = false;
    bool serverEnded = false;
    QByteArray toServer;
    std::deque<Delayed> toClient;
    qsizetype toClientBytes = 0;
    PacketSplitter fromClient;
    bool handshakeSeen = false;
    bool deprecateEof = false;
    std::optional<Loss> loss;
    // The answer to the command held back: it comes this much later. Cleared by the client's
    // next command (that one has been answered by then).
    std::chrono::milliseconds held{0};

    bool open() const { return client >= 0; }
    bool forwarding() const { return open() && !silent; }
    bool dueForClient(Clock::time_point now) const {
        return !toClient.empty() && toClient.front().due <= now;
    }
};

FaultProxy::FaultProxy(const QString& serverPort) : m_serverPort(serverPort) {
    // Another process may take the free port before the proxy binds it: try another.
    for (int attempt = 0; m_listener < 0; ++attempt) {
        m_port = freePort();
        try {
            listen();
        } catch (const std::runtime_error&) {
            if (attempt == 4)
                throw;
        }
    }
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int code = errno;
        closeSocket(m_listener);
        throw socketError(QStringLiteral("the proxy's wake-up pipe"), code);
    }
    m_thread = std::thread(&FaultProxy::run, this);
}

FaultProxy::~FaultProxy() {
    {
        const std::lock_guard lock(m_mutex);
        m_wanted.stop = true;
        ++m_requested;
    }
    const char byte = 1;
    if (::write(m_wake[1], &byte, 1) < 0) {
        // full: the thread is woken already
    }
    m_thread.join();
    closeSocket(m_wake[0]);
    closeSocket(m_wake[1]);
}

void FaultProxy::change(const std::function<void(Wanted&)>& edit) {
    std::unique_lock lock(m_mutex);
    edit(m_wanted);
    const std::uint64_t ticket = ++m_requested;
    const char byte = 1;
    if (::write(m_wake[1], &byte, 1) < 0) {
        // full: the thread is woken already
    }
    m_changed.wait(lock, [&] { return m_applied >= ticket; });
    if (!m_failure.isEmpty())
        throw std::runtime_error(m_failure.toStdString());
}

void FaultProxy::pass() {
    change([](Wanted& wanted) {
        wanted.mode = Mode::Pass;
        wanted.delay = 0ms;
        wanted.lossArmed = false;
    });
}

void FaultProxy::arm(QByteArray text, bool silently) {
    change([&](Wanted& wanted) {
        wanted.lossArmed = true;
        wanted.lossText = text.toLower();
        wanted.lossSilently = silently;
        ++wanted.lossSerial;
        m_answerLost = false;
    });
}

void FaultProxy::loseAnswerTo(QByteArray text) { arm(std::move(text), false); }

void FaultProxy::loseAnswerToSilently(QByteArray text) { arm(std::move(text), true); }

void FaultProxy::goSilent() {
    change([](Wanted& wanted) { wanted.mode = Mode::Silent; });
}

void FaultProxy::refuse() {
    change([](Wanted& wanted) { wanted.mode = Mode::Refuse; });
}

void FaultProxy::holdAnswerTo(QByteArray text, std::chrono::milliseconds delay) {
    m_holding = false;
    change([&text, delay](Wanted& wanted) {
        wanted.holdText = text.toLower();
        wanted.hold = delay;
        ++wanted.holdSerial;
    });
}

void FaultProxy::delayAnswers(std::chrono::milliseconds delay) {
    change([delay](Wanted& wanted) { wanted.delay = delay; });
}

bool FaultProxy::answerLost() const {
    const std::lock_guard lock(m_mutex);
    return m_answerLost;
}

bool FaultProxy::waitForAnswerLost(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_answerLost; });
}

// Listens on m_port again after a refusal, so a test's connection settings stay valid.
void FaultProxy::listen() {
    const int listener = newSocket();
    if (listener < 0)
        throw socketError(QStringLiteral("the proxy's socket"));
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = loopback(m_port);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        const std::runtime_error error =
            socketError(QStringLiteral("the proxy cannot listen on ") + m_port);
        ::close(listener);
        throw error;
    }
    m_listener = listener;
}

void FaultProxy::run() {
    for (;;) {
        takeOverWanted();
        if (m_now.stop)
            break;
        std::vector<pollfd> polls{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        std::vector<Link*> links;
        const Clock::time_point now = Clock::now();
        for (const auto& link : m_links) {
            if (!link->forwarding())
                continue;
            // A side that ended is not polled (-1): its end would be reported at every turn.
            const short toClient = link->dueForClient(now) ? POLLOUT : 0;
            polls.push_back({link->clientEnded ? -1 : link->client, short(POLLIN | toClient), 0});
            const bool readServer = link->loss || link->toClientBytes < backlogLimit;
            const short toServer = link->toServer.isEmpty() ? 0 : POLLOUT;
            polls.push_back({link->serverEnded ? -1 : link->server,
                             short((readServer ? POLLIN : 0) | toServer), 0});
            links.push_back(link.get());
        }
        poll(polls.data(), polls.size(), pollTimeout());
        if (polls[0].revents) {
            char drained[64];
            while (::read(m_wake[0], drained, sizeof drained) > 0) {
            }
        }
        if (polls[1].revents & POLLIN)
            acceptAll();
        for (size_t i = 0; i < links.size(); ++i)
            serve(*links[i], polls[2 + 2 * i].revents, polls[3 + 2 * i].revents);
        const Clock::time_point later = Clock::now();
        for (const auto& link : m_links)
            if (link->forwarding() && link->loss && link->loss->unreadable &&
                later - link->loss->lastHeard >= quietPeriod)
                answerThrownAway(*link);
        std::erase_if(m_links, [](const auto& link) { return !link->open(); });
    }
    closeAll();
}

// The thread's next wake-up without news: a delayed answer falls due, or an answer that
// cannot be followed has been quiet long enough.
int FaultProxy::pollTimeout() const {
    std::optional<Clock::time_point> next;
    const auto sooner = [&next](Clock::time_point when) {
        if (!next || when < *next)
            next = when;
    };
    for (const auto& link : m_links) {
        if (!link->forwarding())
            continue;
        if (!link->toClient.empty())
            sooner(link->toClient.front().due);
        if (link->loss && link->loss->unreadable)
            sooner(link->loss->lastHeard + quietPeriod);
    }
    if (!next)
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void FaultProxy::takeOverWanted() {
    const std::lock_guard lock(m_mutex);
    if (m_applied == m_requested)
        return;
    const Mode before = m_now.mode;
    m_now = m_wanted;
    m_failure.clear();
    if (m_now.mode == Mode::Refuse && before != Mode::Refuse)
        closeAll();
    if (m_now.mode == Mode::Silent)
        for (const auto& link : m_links)
            link->silent = true;
    if (m_now.mode != Mode::Refuse && m_listener < 0 && !m_now.stop) {
        try {
            listen();
        } catch (const std::runtime_error& error) {
            m_failure = QString::fromStdString(error.what());
        }
    }
    m_applied = m_requested;
    m_changed.notify_all();
}

void FaultProxy::acceptAll() {
    for (;;) {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        ++m_accepted;
        auto link = std::make_unique<Link>();
        link->client = client;
        tune(client);
        if (m_now.mode == Mode::Silent) {
            link->silent = true; // no server, so no greeting
        } else {
            // The server is on this machine: a connect there is answered at once.
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_serverPort);
            if (server < 0 ||
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address)) {
                closeSocket(link->client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
            tune(server);
            link->server = server;
        }
        m_links.push_back(std::move(link));
    }
}

void FaultProxy::serve(Link& link, short clientEvents, short serverEvents) {
    constexpr short readable = POLLIN | POLLHUP | POLLERR;
    if (clientEvents & readable)
        readClient(link);
    if (link.forwarding() && (serverEvents & readable))
        readServer(link);
    if (link.forwarding() && !link.toServer.isEmpty())
        writeServer(link);
    if (link.forwarding() && link.dueForClient(Clock::now()))
        writeClient(link);
    // A side that ended gets what is still on its way to the other, then both close.
    if (link.forwarding() && ((link.clientEnded && link.toServer.isEmpty()) ||
                              (link.serverEnded && link.toClient.empty() && !link.loss)))
        closeLink(link);
}

void FaultProxy::readClient(Link& link) {
    char bytes[65536];
    const ssize_t got = recv(link.client, bytes, sizeof bytes, 0);
    if (got < 0) {
        if (errno != EAGAIN && errno != EINTR)
            closeLink(link);
        return;
    }
    if (got == 0) {
        link.clientEnded = true;
        link.toClient.clear(); // nobody to read it
        link.toClientBytes = 0;
        return;
    }
    link.toServer.append(bytes, got);
    link.fromClient.add(bytes, got);
    while (const std::optional<Packet> packet = link.fromClient.next())
        noticeClientPacket(link, packet->sequence, packet->payload);
}

// The command is seen whole before any of it is written on, so the answer to a command the
// loss is armed for is never forwarded.
void FaultProxy::noticeClientPacket(Link& link, int sequence, const QByteArray& payload) {
    if (!link.handshakeSeen) {
        link.handshakeSeen = true; // the client's capabilities come first
        link.deprecateEof =
            payload.size() >= 4 && (littleEndian(payload, 0, 4) & clientDeprecateEof);
        return;
    }
    if (sequence != 0 || payload.isEmpty() || payload[0] != comQuery || link.loss)
        return;
    link.held = 0ms; // a new command: the one held back has been answered
    if (m_now.holdSerial != m_holdUsed && payload.sliced(1).toLower().contains(m_now.holdText)) {
        m_holdUsed = m_now.holdSerial;
        link.held = m_now.hold;
        m_holding = true;
    }
    if (!m_now.lossArmed || m_now.lossSerial == m_lossUsed ||
        !payload.sliced(1).toLower().contains(m_now.lossText))
        return;
    m_lossUsed = m_now.lossSerial;
    link.loss.emplace(Link::Loss{AnswerReader(link.deprecateEof), m_now.lossSilently, {}});
}

void FaultProxy::readServer(Link& link) {
    char bytes[65536];
    const ssize_t got = recv(link.server, bytes, sizeof bytes, 0);
    if (got < 0) {
        if (errno != EAGAIN && errno != EINTR)
            closeLink(link);
        return;
    }
    if (got == 0) {
        link.serverEnded = true;
        if (link.loss)
            answerThrownAway(link); // no more of it will come
        return;
    }
    if (link.loss) {
        Link::Loss& loss = *link.loss;
        loss.lastHeard = Clock::now();
        if (loss.unreadable)
            return;
        loss.packets.add(bytes, got);
        while (const std::optional<Packet> packet = loss.packets.next()) {
            const AnswerReader::Verdict verdict = loss.answer.read(*packet);
            if (verdict == AnswerReader::Verdict::Whole) {
                answerThrownAway(link);
                return;
            }
            if (verdict == AnswerReader::Verdict::Unreadable) {
                loss.unreadable = true;
                return;
            }
        }
        return;
    }
    link.toClient.push_back({Clock::now() + m_now.delay + link.held, QByteArray(bytes, got)});
    link.toClientBytes += got;
}

void FaultProxy::writeServer(Link& link) {
    const ssize_t sent =
        send(link.server, link.toServer.constData(), size_t(link.toServer.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR)
            closeLink(link);
        return;
    }
    link.toServer.remove(0, sent);
}

// Bytes leave in the order they came, each not before it is due.
void FaultProxy::writeClient(Link& link) {
    const Clock::time_point now = Clock::now();
    while (link.dueForClient(now)) {
        QByteArray& bytes = link.toClient.front().bytes;
        const ssize_t sent =
            send(link.client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR)
                closeLink(link);
            return;
        }
        link.toClientBytes -= sent;
        if (sent < bytes.size()) {
            bytes.remove(0, sent);
            return;
        }
        link.toClient.pop_front();
    }
}

void FaultProxy::answerThrownAway(Link& link) {
    const bool silently = link.loss->silently;
    link.loss.reset();
    if (silently)
        link.silent = true;
    else
        closeLink(link);
    const std::lock_guard lock(m_mutex);
    m_answerLost = true;
    m_changed.notify_all();
}

void FaultProxy::closeLink(Link& link) {
    closeSocket(link.client);
    closeSocket(link.server);
    link.toServer.clear();
    link.toClient.clear();
    link.toClientBytes = 0;
    link.loss.reset();
}

void FaultProxy::closeAll() {
    closeSocket(m_listener);
    for (const auto& link : m_links)
        closeLink(*link);
    m_links.clear();
}
