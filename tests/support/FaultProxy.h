#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A plant's network between the program and a test server: a TCP proxy on 127.0.0.1 that
// forwards every connection to the server on `serverPort` until a test tells it to lose an
// answer, fall silent, refuse connections or hold answers back. It runs on a thread of its
// own; a mode set from the test is in force when the call returns.
class FaultProxy {
public:
    explicit FaultProxy(const QString& serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Forward everything both ways: ends silence (for new connections), refusal, delay and
    // an armed loss. Listens again on the same port after refuse().
    void pass();
    // Once: the next command whose statement text contains `text` (in any case) reaches the
    // server, which runs it; its whole answer is thrown away and the connection closed on
    // both sides, so the client meets a lost connection never having seen the answer.
    void loseAnswerTo(QByteArray text);
    // The same, but the connection then stays open and silent, as a network that drops
    // without a word: the client waits for its read time-out.
    void loseAnswerToSilently(QByteArray text);
    // Once: the answer to the next command whose statement text contains `text` (in any
    // case) reaches its client `delay` later, as on a network that holds it up; the server has
    // run the command by then. Later answers on that connection follow it in order.
    void holdAnswerTo(QByteArray text, std::chrono::milliseconds delay);
    // The command held has reached the server (its answer is on hold now).
    bool holding() const { return m_holding; }
    // Nothing more is forwarded either way on any connection, and nothing is closed; new
    // connections are accepted and hear nothing. Connections silenced stay so after pass().
    void goSilent();
    // Closes every connection and stops listening, so a connect is refused at once.
    void refuse();
    // Every byte the server sends reaches its client this much later, in order; 0 ends it.
    void delayAnswers(std::chrono::milliseconds delay);

    // Connections accepted so far: a test sees the program connect again.
    int accepted() const { return m_accepted; }
    // The armed loss has happened: the server's whole answer was thrown away.
    bool answerLost() const;
    bool waitForAnswerLost(std::chrono::milliseconds timeout);
    const QString& port() const { return m_port; }

private:
    struct Link;
    enum class Mode { Pass, Silent, Refuse };
    // What the test asked for; the proxy's thread takes it over at its next turn.
    struct Wanted {
        Mode mode = Mode::Pass;
        std::chrono::milliseconds delay{0};
        bool lossArmed = false;
        QByteArray lossText; // lower case
        bool lossSilently = false;
        std::uint64_t lossSerial = 0; // counts the arms; the thread remembers the one it used
        QByteArray holdText;          // lower case
        std::chrono::milliseconds hold{0};
        std::uint64_t holdSerial = 0; // as lossSerial
        bool stop = false;
    };

    void change(const std::function<void(Wanted&)>& edit);
    void arm(QByteArray text, bool silently);
    void listen();
    void run();
    void takeOverWanted();
    void acceptAll();
    void serve(Link& link, short clientEvents, short serverEvents);
    void readClient(Link& link);
    void readServer(Link& link);
    void writeServer(Link& link);
    void writeClient(Link& link);
    void noticeClientPacket(Link& link, int sequence, const QByteArray& payload);
    void answerThrownAway(Link& link);
    void closeLink(Link& link);
    void closeAll();
    int pollTimeout() const;

    QString m_serverPort;
    QString m_port;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // a byte written to [1] wakes the thread's poll
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_holding{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Wanted m_wanted;               // guarded by m_mutex
    std::uint64_t m_requested = 0; // guarded: changes asked for
    std::uint64_t m_applied = 0;   // guarded: changes the thread has taken over
    QString m_failure;             // guarded: why the last change could not be made
    bool m_answerLost = false;     // guarded

    // The thread's own.
    Wanted m_now;
    std::uint64_t m_lossUsed = 0;
    std::uint64_t m_holdUsed = 0;
    std::vector<std::unique_ptr<Link>> m_links;
    std::thread m_thread;
};
