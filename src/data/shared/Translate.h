// The messages for people of the tool, and the window's messages about its
// server, are written once, in English, and shown in the language of the
// locale through one gettext catalogue (po/*.po):
//
//   err << Format(Tr("line %1: %2 has %3 characters, at most %4"), ...);
//   out << Format(TrPlural("%1 client", "%1 clients", n), n);
//
// A message with values takes them as numbered places, %1 to %9, never as
// pieces glued around it, so that a translation can put them in any order;
// the build checks that each translation keeps the places of its message.
// Data is not a message: column names, file names and CSV text stay as they
// are. Without a catalogue for the language (and always in the C locale) a
// message is its English text, byte for byte.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

namespace cadastro {

// The message in the locale's language. The result is the catalogue's (or
// `english` itself), valid for the whole run.
const char* Tr(const char* english);

// The form of a message for `count`: `one` or `many` in English, and the
// language's own forms in a translation.
const char* TrPlural(const char* one, const char* many, unsigned long count);

// Marks a message for the catalogue where it is defined (a constant), to be
// translated with Tr() where it is used.
constexpr const char* TrLater(const char* english) { return english; }

// `pattern` with each %1 .. %9 replaced by that value, in one pass: a value
// that itself holds "%2" is left as it is. A % before anything else stays.
std::string FormatValues(const char* pattern, const std::vector<std::string>& values);

template <class... Values>
std::string Format(const char* pattern, const Values&... values) {
  const auto text = [](const auto& value) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>)
      return std::to_string(value);
    else
      return std::string(value);
  };
  return FormatValues(pattern, {text(values)...});
}

}  // namespace cadastro
