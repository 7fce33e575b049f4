// The one guard at the C boundary: every ds_* function that runs engine code
// which may throw runs it through Guarded, so that no exception crosses the
// library boundary and each one becomes a status code with a message.
#pragma once

#include <utility>

#include "Handle.h"
#include "Status.h"

namespace ds {

// The status for the exception being handled, naming `what` was being done:
// DS_ENOMEM for std::bad_alloc and std::length_error (a container that would
// outgrow its limit), DS_EINTERNAL for anything else.
// REQUIRES: called inside a catch block.
Status StatusOfCurrentException(const char* what) noexcept;

// Runs `body`, which returns a DS_* code. When it throws, `on_throw` runs
// (to leave the table in the state the call promises on failure), the
// failure is recorded on `t` and its code returned.
template <typename Body, typename OnThrow>
int Guarded(const ds_table* t, const char* what, Body body, OnThrow on_throw) noexcept {
  try {
    return body();
  } catch (...) {
    Status failure = StatusOfCurrentException(what);
    try {
      on_throw();
    } catch (...) {
      // The table stays as the throw left it; the failure is still reported.
    }
    return t->impl.fail(std::move(failure));
  }
}

template <typename Body>
int Guarded(const ds_table* t, const char* what, Body body) noexcept {
  return Guarded(t, what, body, [] {});
}

}  // namespace ds
