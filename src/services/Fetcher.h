#pragma once
#include <QString>
#include <functional>

namespace velmora {

// Bounds of one fetch; 0 leaves a bound out.
struct FetchLimits {
    qint64 maxBytes = 0;
    int totalSeconds = 0;
};

// Fetches one published file over HTTP(S). A fetch succeeds only with a 2xx status and
// the whole body; then the file replaces `path` at once. On failure nothing is left at
// `path` beyond what was there before.
class Fetcher {
public:
    // Told how much has come (and how much will, -1 when unknown); false cancels.
    using Progress = std::function<bool(qint64 received, qint64 total)>;

    enum class Failure {
        None,
        Unreachable, // no such host, or nothing answers
        Status,      // the server answered with a status other than 2xx
        Certificate, // https whose certificate does not check out
        Refused,     // a redirect to an address that is not allowed (https to http)
        TimedOut,    // no whole answer within the time allowed
        TooLarge,    // more than the fetch accepts
        Cancelled,   // the user cancelled
        Broken,      // the transfer broke off, or anything else
    };
    struct Result {
        Failure failure = Failure::None;
        // For the user: a Czech sentence, the transfer library's reason on a second line.
        QString problem;
        explicit operator bool() const { return failure == Failure::None; }
    };
    using Limits = FetchLimits;

    virtual ~Fetcher() = default;
    // Throws Error naming the folder when the file cannot be written there.
    virtual Result fetch(const QString& url, const QString& path, const Progress& progress = {},
                         Limits limits = {}) = 0;
};

// libcurl: fresh from the server (no caches), the proxy of the environment, certificates
// checked for https (against the system's authorities, or `caFile` when given), at most
// 5 redirects and from https to https only, and no endless wait: a connection must open
// within `connectSeconds` and the body may stall at most `stallSeconds`.
class CurlFetcher : public Fetcher {
public:
    explicit CurlFetcher(int connectSeconds = 10, int stallSeconds = 30, QString caFile = {})
        : m_connectSeconds(connectSeconds), m_stallSeconds(stallSeconds),
          m_caFile(std::move(caFile)) {}
    Result fetch(const QString& url, const QString& path, const Progress& progress = {},
                 Limits limits = {}) override;

private:
    int m_connectSeconds;
    int m_stallSeconds;
    QString m_caFile;
};

} // namespace velmora
