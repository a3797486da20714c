#pragma once
#include <QString>
#include <QTemporaryDir>

// A database server of one test's own, on a free port, that the test stops and starts
// again to play an outage; the server the rest of the suite shares is never touched, so
// the suite stays safe to run in parallel. Make a TestDatabase on port(). It is stopped
// for good at the end.
class OwnServer {
public:
    // `options`: further server options ("--default-time-zone=+05:00").
    explicit OwnServer(QString options = {});
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const QString& port() const { return m_port; }
    // Return once the server is down (its sessions end with it) or ready again.
    void stop();
    void start();

private:
    void script(const char* action);

    QTemporaryDir m_dir;
    QString m_port;
    QString m_options;
};
