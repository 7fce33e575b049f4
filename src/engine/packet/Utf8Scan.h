// One pass over a text that says whether it is valid UTF-8, whether it holds a
// NUL, and how many code points it has. The packet readers run it on every
// text they take in, so it has a fast path for runs of ASCII.
#pragma once

#include <cstddef>

namespace ds {

struct TextScan {
  bool valid = true;     // well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF
  bool has_nul = false;  // a U+0000 somewhere
  size_t code_points = 0;  // meaningful only when valid
};

TextScan ScanUtf8(const char* text, size_t length);

// Length of the UTF-8 sequence that starts at `p` (at most `available` bytes
// long) and its code point, or 0 when no valid sequence starts there.
size_t DecodeUtf8(const unsigned char* p, size_t available, char32_t& code_point);

// Writes `code_point` (a Unicode scalar value) as UTF-8; returns the bytes written (1 to 4).
size_t EncodeUtf8(char32_t code_point, char* out);

}  // namespace ds
