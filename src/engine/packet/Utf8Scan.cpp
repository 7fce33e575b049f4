/*
 * Scans a text in a single loop that takes eight plain ASCII bytes at a step and falls back to
 * single code points otherwise.
 */
#include "Utf8Scan.h"

#include <cstdint>
#include <cstring>

#include "Utf8.h"

namespace ds {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// Subtracting one makes a zero byte borrow into its high bit, while `~word` discards bytes whose
// high bit was already set.
bool HasZeroByte(uint64_t word) { return ((word - kLowBits) & ~word & kHighBits) != 0; }

}  // namespace

TextScan ScanUtf8(const char* text, size_t length) {
  TextScan scan;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + length;
  while (p < end) {
    // Eight ASCII bytes without a NUL at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // Leaves the word unconsumed; the code below takes one code point, then the fast path is
      // tried again.
      if ((word & kHighBits) != 0 || HasZeroByte(word)) break;
      scan.code_points += 8;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      if (*p == 0) scan.has_nul = true;
      ++scan.code_points;
      ++p;
      continue;
    }
    char32_t c;
    const size_t n = utf8::Decode(p, static_cast<size_t>(end - p), c);
    if (n == 0) {
      scan.valid = false;
      return scan;
    }
    ++scan.code_points;
    p += n;
  }
  return scan;
}

}  // namespace ds
