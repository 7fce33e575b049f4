/*
 * Makes stored values fit to print on one terminal line. AppendShown is the shared step: it
 * decodes one character with SequenceLength, appends it as it is or escaped, and returns the bytes
 * consumed, by which the callers advance. EscapedText runs it over a whole text, RowLine does so
 * for each value of a row, and ShownValue stops after a fixed number of characters.
 */
#include "RowText.h"

#include <cstdint>
#include <cstdio>

namespace cadastro {
namespace {

// The length of the UTF-8 sequence that begins at `at`, or 0 when none does
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t SequenceLength(const std::string& text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: for C3 A9 the lead gives 3, and (3 << 6) | 0x29 is
    // U+00E9.
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length, the smallest code that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string Hex(const char* format, uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(value));
  return buffer;
}

// Appends the character at `at` as shown; returns the bytes it took.
size_t AppendShown(std::string& out, const std::string& text, size_t at) {
  uint32_t code = 0;
  const size_t length = SequenceLength(text, at, code);
  if (length == 0) {
    out += Hex("\\x%02X", static_cast<uint8_t>(text[at]));
    // Skips just the bad byte, so decoding can pick up again at the next one.
    return 1;
  }
  switch (code) {
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\\': out += "\\\\"; break;
    default:
      if (code < 0x20 || code == 0x7F)
        out += Hex("\\x%02X", code);
      else if (code >= 0x80 && code < 0xA0)
        out += Hex("\\u%04X", code);
      else
        out.append(text, at, length);
  }
  return length;
}

}  // namespace

std::string EscapedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) at += AppendShown(out, text, at);
  return out;
}

std::string RowLine(const RowValues& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += " | ";
    // A null prints nothing but keeps its place between the separators, so it looks the same as an
    // empty value.
    if (values[i]) line += EscapedText(*values[i]);
  }
  return line;
}

std::string ShownValue(const std::string& text) {
  std::string out = "\"";
  size_t at = 0;
  // Counts characters of the value, not bytes or the longer escaped output: a tab counts once
  // though it prints as two characters, and an escape is not cut in half.
  for (size_t shown = 0; at < text.size() && shown < kShownCharacters; ++shown)
    at += AppendShown(out, text, at);
  if (at < text.size()) out += "\xE2\x80\xA6";  // …
  return out + "\"";
}

}  // namespace cadastro
