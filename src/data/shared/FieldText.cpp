/*
 * Copies text one code point at a time, so that the cut at the size limit never splits a
 * multi-byte character.
 */
#include "FieldText.h"

#include "Utf8.h"

namespace cadastro {

std::string ClipFieldText(const std::string& text, int size) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  int kept = 0;
  size_t i = 0;
  while (i < text.size() && kept < size) {
    if (text[i] == '\0') break;
    char32_t c;
    size_t n = utf8::DecodeAt(text, i, c);
    if (n == 0) {
      out += kReplacement;
      // One undecodable byte is skipped and still counts as a character: with size 2, "a", a stray
      // FF byte and "b" give "a" and U+FFFD.
      n = 1;
    } else {
      out.append(text, i, n);
    }
    i += n;
    ++kept;
  }
  return out;
}

bool IsValidUtf8(const std::string& text) { return utf8::IsValid(text); }

size_t CharacterCount(const std::string& text) { return utf8::CodePointCount(text); }

}  // namespace cadastro
