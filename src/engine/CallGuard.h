// The one guard at the C boundary: every ds_* function that can fail runs
// its body through Guarded, so that no exception crosses the library
// boundary, each one becomes a status code with a message, and the body's
// Status becomes the C code and the handle's last message here only.
#pragma once

#include <utility>

#include "ExceptionStatus.h"
#include "Handle.h"
#include "Status.h"

namespace ds {

// DS_EARG for a null `t`. Otherwise runs `body`, which returns a Status, and
// records a failure on `t`. When it throws, `on_throw` runs (to leave the
// table in the state the call promises on failure), and the exception's
// status is recorded and its code returned.
template <typename Body, typename OnThrow>
int Guarded(const ds_table* t, const char* what, Body body, OnThrow on_throw) noexcept {
  if (!t) return DS_EARG;
  try {
    return t->error.record(body());
  } catch (...) {
    Status failure = StatusOfCurrentException(what);
    try {
      on_throw();
    } catch (...) {
      // The table stays as the throw left it; the failure is still reported.
    }
    return t->error.record(std::move(failure));
  }
}

template <typename Body>
int Guarded(const ds_table* t, const char* what, Body body) noexcept {
  return Guarded(t, what, body, [] {});
}

}  // namespace ds
