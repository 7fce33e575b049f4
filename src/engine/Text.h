// Text rules shared by the engine: UTF-8 validity, and the normal form in
// which a text is stored (at most `width` code points, cut at the first NUL,
// trailing blanks removed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ds {

bool IsValidUtf8(std::string_view text);
// Number of code points. REQUIRES: valid UTF-8.
size_t CodePointCount(std::string_view text);
// The stored form of `text` for a column of `width` characters. Invalid UTF-8
// sequences are replaced by U+FFFD before the cut. Only U+0020 counts as a
// trailing blank (a trailing tab or line break is kept). A `width` of 0 or
// less sets no limit on the length.
std::string NormaliseText(std::string_view text, int width);

// The first `count` code points of `text` (all of it when shorter).
// REQUIRES: valid UTF-8.
std::string_view FirstCodePoints(std::string_view text, size_t count);

// The byte index of the code point after the one starting at `i`.
// REQUIRES: valid UTF-8, i < text.size().
inline size_t NextCodePoint(std::string_view text, size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Whether two names are equal with case ignored, code point by code point
// under Unicode simple case folding (so "NOME", "nome" and "Nome" agree, and
// so do "AÇÃO" and "ação"). Used to look columns up by name.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ds
