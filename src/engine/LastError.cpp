#include "LastError.h"

#include <utility>

namespace ds {

int LastError::record(Status&& status) noexcept {
  if (status.ok()) return DS_OK;
  code_ = status.code();
  message_ = std::move(status).take_message();
  // A message may quote a long filter.
  if (message_.size() >= DS_MAX_MESSAGE) {
    size_t end = DS_MAX_MESSAGE - 1;
    while (end > 0 && (static_cast<unsigned char>(message_[end]) & 0xC0) == 0x80) --end;
    message_.resize(end);
  }
  return code_;
}

}  // namespace ds
