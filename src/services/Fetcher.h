#pragma once
#include <QString>
#include <functional>

namespace velmora {

// Fetches one published file over HTTP(S). A fetch succeeds only with a 2xx status and
// the whole body; then the file replaces `path` at once. On failure nothing is left at
// `path` beyond what was there before.
class Fetcher {
public:
    // Told how much has come (and how much will, -1 when unknown); false cancels.
    using Progress = std::function<bool(qint64 received, qint64 total)>;

    virtual ~Fetcher() = default;
    // False (with the reason in `failure`) when the server cannot be reached, answers with
    // another status, stalls or stops early, or the user cancels. Throws Error naming the
    // folder when the file cannot be written there.
    virtual bool fetch(const QString& url, const QString& path, QString& failure,
                       const Progress& progress = {}) = 0;
};

// libcurl: fresh from the server (no caches), the proxy of the environment, certificates
// checked for https, at most 5 redirects, and no endless wait: a connection must open
// within `connectSeconds` and the body may stall at most `stallSeconds`.
class CurlFetcher : public Fetcher {
public:
    explicit CurlFetcher(int connectSeconds = 10, int stallSeconds = 30)
        : m_connectSeconds(connectSeconds), m_stallSeconds(stallSeconds) {}
    bool fetch(const QString& url, const QString& path, QString& failure,
               const Progress& progress = {}) override;

private:
    int m_connectSeconds;
    int m_stallSeconds;
};

} // namespace velmora
