#pragma once
#include "../db/Connection.h"

#include <optional>

namespace velmora {

// A take-over whose COMMIT was sent and never answered: the lot it inserted, known by the
// row's number and its code in the season.
struct SentTakeOver {
    qint64 lotId = 0;
    QString season;
    QString lotCode;
};

// Remembers a take-over whose outcome is unknown (the answer to its COMMIT was lost) until
// the server tells whether the lot went in, so that a second "Převzít" never adds a second
// copy of it. Lives as long as the main window: the PP list may close meanwhile.
class TakeOverCheck {
public:
    explicit TakeOverCheck(db::Connection& connection) : m_connection(connection) {}

    // Where an unsettled take-over is kept, so that a restart of the program does not
    // forget it (the settings file); takes over one an earlier run left there.
    void keepIn(const QString& path);
    // The take-over's COMMIT goes out now.
    void sent(SentTakeOver lot) { m_unsettled = std::move(lot); }
    // Its answer was lost: the lot is kept in the file until it is settled.
    void answerLost();
    void forget();
    const std::optional<SentTakeOver>& unsettled() const { return m_unsettled; }
    // Whether the unsettled lot was taken over: its lost session is ended first, so the
    // answer is final, and then the lot is forgotten. Throws ConnectionLost while the server
    // cannot be reached, and Error while the lost session still runs; the lot then stays
    // unsettled.
    bool settle();

private:
    void store() const;

    db::Connection& m_connection;
    std::optional<SentTakeOver> m_unsettled;
    QString m_path;
    bool m_kept = false; // the file holds the unsettled lot
};

// Counts the rows of a lot taken over: 1 when it is in the register, 0 when not.
QString takenOverLotStatement(const SentTakeOver& lot, const Quote& quote);

} // namespace velmora
