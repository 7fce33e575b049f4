// The last failure of a table handle, which ds_error_text gives back. Every
// failing call records it, read-only ones included: dsengine.h says so, and
// that even read-only calls on one handle must not overlap.
#pragma once

#include <string>

#include "Status.h"

namespace ds {

class LastError {
 public:
  // Keeps the failure's code and message (cut to fit DS_MAX_MESSAGE at a
  // character boundary) and returns the code; DS_OK for success, which
  // keeps the last failure. Moving the message in and cutting it shorter
  // allocate nothing.
  int record(Status&& status) noexcept;

  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_ = DS_OK;
  std::string message_;
};

}  // namespace ds
