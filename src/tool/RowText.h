// RowText: values shown to a person on a terminal. A row's values on one line
// read "Ana | Rua A | Lima". A value never reaches the terminal raw: a tab,
// line break or backslash shows as \t, \n, \r or \\, any other control
// character (an escape sequence's ESC among them) as \xHH or \uHHHH, and a
// byte that is not UTF-8 as \xHH, so that one row stays one line and no value
// can move the cursor, recolour or retitle the terminal.
#pragma once

#include <cstddef>
#include <string>

#include "Register.h"

namespace cadastro {

// `text` with its control characters and invalid bytes escaped.
std::string EscapedText(const std::string& text);

std::string RowLine(const RowValues& values);

// A value quoted in a message: escaped, and cut after its first
// kShownCharacters characters ("…" marks the cut), so that no message
// quotes a whole hostile value.
constexpr size_t kShownCharacters = 40;
std::string ShownValue(const std::string& text);

}  // namespace cadastro
