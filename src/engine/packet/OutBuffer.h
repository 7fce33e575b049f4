// A small staging buffer in front of a std::string: the XML writer emits
// many short pieces, and gathering them here turns them into few appends.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ds {

class OutBuffer {
 public:
  explicit OutBuffer(std::string& out) : out_(out) {}
  ~OutBuffer() { flush(); }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  void put(char c) {
    if (used_ == kSize) flush();
    buffer_[used_++] = c;
  }
  void put(std::string_view s) {
    if (s.size() > kSize - used_) {
      flush();
      if (s.size() > kSize) {
        out_.append(s.data(), s.size());
        return;
      }
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void put_unsigned(unsigned long long v) {
    char digits[20];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (kSize - used_ < n) flush();
    while (n) buffer_[used_++] = digits[--n];
  }
  // Room for `n` bytes to be written straight in, then handed back with
  // commit(end of what was written); null when `n` exceeds the buffer.
  char* room(size_t n) {
    if (kSize - used_ < n) flush();
    return n <= kSize ? buffer_ + used_ : nullptr;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }

  // Hands everything gathered so far to the string.
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 1 << 15;
  std::string& out_;
  size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace ds
