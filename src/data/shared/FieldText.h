// The text a column keeps when it is set: it ends at its first NUL, holds at
// most `size` characters (code points), and invalid UTF-8 sequences become
// U+FFFD, as the engine would store them. Trailing blanks are left for the
// engine to trim when the row is stored.
#pragma once

#include <cstddef>
#include <string>

namespace cadastro {

std::string ClipFieldText(const std::string& text, int size);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool IsValidUtf8(const std::string& text);

// The number of characters (code points) of `text` as a column counts them.
// REQUIRES: IsValidUtf8(text).
size_t CharacterCount(const std::string& text);

}  // namespace cadastro
