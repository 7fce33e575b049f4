// The program's one UTF-8 codec, header-only so that the engine and the data
// layer share it without a link between them. The decoder is strict: no
// overlong forms, no surrogates, nothing above U+10FFFF, so whatever it
// accepts converts to UTF-16 without loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace utf8 {

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence that starts at `p` (at most `available`
// bytes long) and its code point, or 0 when no well-formed sequence starts
// there.
inline size_t Decode(const unsigned char* p, size_t available, char32_t& code_point) {
  if (available == 0) return 0;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    code_point = b0;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  if (available < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

// The same at byte `i` of `text`. REQUIRES: i < text.size().
inline size_t DecodeAt(std::string_view text, size_t i, char32_t& code_point) {
  return Decode(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, code_point);
}

// Writes `code_point` (a Unicode scalar value) as UTF-8 into `out`, which has
// room for 4 bytes; returns the bytes written (1 to 4).
inline size_t Encode(char32_t code_point, char* out) {
  const char32_t c = code_point;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Whether all of `text` is well-formed UTF-8. Runs of ASCII, by far the most
// common case, are passed over eight bytes at a time.
inline bool IsValid(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    char32_t c;
    const size_t length = Decode(p + i, n - i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The number of code points. REQUIRES: IsValid(text).
inline size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += !IsContinuation(static_cast<unsigned char>(c));
  return count;
}

}  // namespace utf8
