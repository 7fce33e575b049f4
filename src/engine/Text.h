// Text rules shared by the engine: UTF-8 validity, and the normal form in
// which a text is stored (at most `width` code points, cut at the first NUL,
// trailing blanks removed).
#pragma once

#include <string>
#include <string_view>

namespace ds {

bool IsValidUtf8(std::string_view text);
// Number of code points. REQUIRES: valid UTF-8.
size_t CodePointCount(std::string_view text);
// The stored form of `text` for a column of `width` characters. Invalid UTF-8
// sequences are replaced by U+FFFD before the cut.
std::string NormaliseText(std::string_view text, int width);

}  // namespace ds
