// AsciiCase: names compared without regard to the case of ASCII letters, as
// an XLSX package compares its part names and the spreadsheet programs
// compare sheet names typed by a person. Other letters keep their case: a
// name is never folded by the locale the program runs under.
#pragma once

#include <string>
#include <string_view>

namespace cadastro {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace cadastro
