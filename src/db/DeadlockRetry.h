#pragma once
#include <QtGlobal>
#include <functional>

namespace velmora::db {

// How often a transaction runs in all when it keeps meeting deadlocks.
inline constexpr int deadlockAttempts = 3;
// The same for a change of a season's sequence: on a cluster two workstations changing one
// season on different nodes meet at every commit that overlaps, not only in a deadlock.
// Ten runs wait 5.5 s in all between them at the most, 2.5 s on average (see the pauses
// below): on a cluster busier than any plant's, with workstations changing one season
// without a pause, one change in a few hundred still met others five times running.
inline constexpr int sequenceAttempts = 10;

// Runs `transaction`, a whole transaction from its first read to its commit, and runs it
// again when the server chose it as the victim of a deadlock (1213): the server has then
// rolled it back whole, so it may start afresh and read again what it reads. Each new run
// follows a random pause, 10-100 ms before the second run and twice as long before each
// further one up to 80-800 ms, so that the two workstations do not meet again at once.
// After `attempts` runs the last deadlock goes to the caller, as any other error does
// at once (a lost connection included: the connection decides what is sent again).
// A cluster's node refusing a transaction at its commit because another node committed a
// conflicting one first answers 1213 as well. So does, in effect, a server with snapshot
// isolation (innodb_snapshot_isolation) refusing a locking read of a row committed since the
// transaction's first read (1020): the transaction runs again from its first read.
void retryDeadlocks(const std::function<void()>& transaction, int attempts = deadlockAttempts);
// How many runs in this process were runs again after a deadlock or a refused commit.
quint64 conflictRetries();

} // namespace velmora::db
