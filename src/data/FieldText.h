// The text a column keeps when it is set: it ends at its first NUL, holds at
// most `size` characters (code points), and invalid UTF-8 sequences become
// U+FFFD, as the engine would store them. Trailing blanks are left for the
// engine to trim when the row is stored.
#pragma once

#include <string>

namespace cadastro {

std::string ClipFieldText(const std::string& text, int size);

}  // namespace cadastro
