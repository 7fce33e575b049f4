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
  // One factory per failure code, so that a call site names the kind of
  // failure and cannot pair a message with DS_OK or an unknown code.
  static Status NoMemory(std::string message) { return Status(DS_ENOMEM, std::move(message)); }
  static Status BadPacket(std::string message) { return Status(DS_EBADPACKET, std::move(message)); }
  static Status BadFilter(std::string message) { return Status(DS_EBADFILTER, std::move(message)); }
  static Status NoField(std::string message) { return Status(DS_ENOFIELD, std::move(message)); }
  static Status BadArgument(std::string message) { return Status(DS_EARG, std::move(message)); }
  static Status BadRow(std::string message) { return Status(DS_EROW, std::move(message)); }
  static Status Internal(std::string message) { return Status(DS_EINTERNAL, std::move(message)); }
  static Status Stopped(std::string message) { return Status(DS_ESTOPPED, std::move(message)); }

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
  Status(int code, std::string message) : code_(code), message_(std::move(message)) {}

  int code_ = DS_OK;
  std::string message_;
};

}  // namespace ds
