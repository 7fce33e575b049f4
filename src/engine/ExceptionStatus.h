// The one mapping of exceptions to statuses inside the engine: the C
// boundary's guard and the packet readers and writers all turn what they
// catch into a Status through it.
#pragma once

#include "Status.h"

namespace ds {

// The status for the exception being handled, naming `what` was being done:
// DS_ENOMEM for std::bad_alloc and std::length_error (a container or the
// table would outgrow its limit), DS_EINTERNAL for anything else. When even
// the message cannot be made, DS_ENOMEM without one.
// REQUIRES: called inside a catch block.
Status StatusOfCurrentException(const char* what) noexcept;

}  // namespace ds
