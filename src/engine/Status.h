// The result of an engine operation that can fail: DS_OK, or one of the
// DS_E* codes together with the message that says what went wrong and where.
// Inside the engine every call that can fail returns one; the C functions
// hand its code to the caller and keep its message for ds_error_text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "dsengine.h"

namespace ds {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return Status(); }
  // REQUIRES: `code` is one of the DS_E* codes, not DS_OK.
  Status(int code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status BadPacket(std::string message) { return Status(DS_EBADPACKET, std::move(message)); }

  bool ok() const { return code_ == DS_OK; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  std::string take_message() && { return std::move(message_); }

  // The same failure with `prefix` put before its message (a location, for
  // example "row 12: "). Success stays success.
  Status prefixed(std::string_view prefix) && {
    if (!ok()) message_.insert(0, prefix);
    return std::move(*this);
  }

 private:
  int code_ = DS_OK;
  std::string message_;
};

}  // namespace ds
