#pragma once

namespace velmora {

// The lists are read anew again and again, tens of megabytes of rows each time, on a
// thread of their own. The C library would hand the memory of one reading back to the
// system when it is freed and have every page of the next reading faulted in afresh, which
// costs several times the client's own work on the rows (20,000 lots: some 2,800 page
// faults, 45 ms of processor time instead of 13); instead, freed memory (up to 128 MB)
// stays with the program for the next reading. Call at the start, before any thread.
void keepFreedMemoryForReuse();

} // namespace velmora
