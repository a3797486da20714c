#pragma once
#include "../db/Connection.h"
#include "TakeOver.h"
#include "TakeOverCheck.h"

#include <functional>

namespace velmora {

class ChangeRecorder;

// What became of a take-over that ended without an error.
enum class TakeOverOutcome {
    Taken,           // the lot is in the register now
    TakenBefore,     // an earlier try, whose answer was lost, had taken it over: not again
    TakenAnswerLost, // the answer to the COMMIT was lost, and the server had committed it
};

struct TakeOverResult {
    TakeOverOutcome outcome = TakeOverOutcome::Taken;
    QString lotCode; // the whole lot code, as the register has it
};

// An earlier take-over whose outcome was unknown, as the server has now settled it.
struct EarlierTakeOver {
    QString lotCode;
    bool taken = false;
};

// "Převzít" below the window: takes a lot of the PP list over into the season's register
// in one transaction (the insert at the end of the season's sequence, the sums of its
// applications, the change log's rows), and settles an earlier take-over whose outcome is
// unknown before it adds anything.
class TakeOverCommand {
public:
    // `changes` logs the take-over where the plant keeps a change log (may be null);
    // `check` remembers a take-over whose COMMIT went unanswered.
    TakeOverCommand(db::Connection& connection, TakeOverCheck& check, ChangeRecorder* changes)
        : m_connection(connection), m_check(check), m_changes(changes) {}

    // Told of an earlier take-over the server has settled, before this one goes on.
    using EarlierSettled = std::function<void(const EarlierTakeOver&)>;
    // Takes `lot` over into `season`. Throws Error for a lot whose application list the
    // update may not carry (nothing written), and for a take-over whose answer was lost and
    // which the server did not commit; throws ConnectionLost, with a note that the outcome
    // is found out at the next try, while the server cannot say what became of it. While an
    // earlier take-over cannot be settled, what TakeOverCheck::settle() throws goes on and
    // nothing is taken over.
    TakeOverResult run(const PpLot& lot, const QString& season, const EarlierSettled& told);

private:
    // The take-over's transaction; false when the answer to its COMMIT was lost (the check
    // then has the lot).
    bool insert(const PpLot& lot, const QString& season);

    db::Connection& m_connection;
    TakeOverCheck& m_check;
    ChangeRecorder* m_changes;
};

} // namespace velmora
