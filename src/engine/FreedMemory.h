// Giving the memory that a large one-off computation freed back to the
// system. The first fold of a column and the first ordering by one make and
// free work lists of tens of megabytes; the C library keeps most of that in
// its heaps for later allocations, where it still counts in the process's
// resident memory and adds to its peak when what comes later (a save) asks
// for other sizes.
#pragma once

#include <cstddef>

namespace ds {

// Tables of fewer rows free too little to be worth it.
inline constexpr size_t kRowsWorthGivingBack = 65536;

// Gives the free parts of the C library's heaps back on a thread of its own,
// so that the caller does not wait for it; one such thread at a time, a
// call while one runs does nothing.
void GiveBackFreedMemory();

}  // namespace ds
