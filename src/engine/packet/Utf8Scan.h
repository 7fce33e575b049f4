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

}  // namespace ds
