/*
 * Walks UTF-8 text to clip it, validate it or count its characters. Clipping and validation both
 * step by SequenceLength, so they agree on what is malformed; the count looks at single bytes
 * instead.
 */
#include "FieldText.h"

#include <cstdint>

namespace cadastro {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not
// one (overlong forms, surrogates and values past U+10FFFF included).
size_t SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const size_t left = text.size() - i;
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text
  // yields 0.
  const auto cont = [&](size_t k) { return k < left && (byte(i + k) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const uint8_t b1 = byte(i + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const uint8_t b1 = byte(i + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string ClipFieldText(const std::string& text, int size) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  int kept = 0;
  size_t i = 0;
  while (i < text.size() && kept < size) {
    if (text[i] == '\0') break;
    size_t n = SequenceLength(text, i);
    if (n == 0) {
      out += kReplacement;
      // Skips one byte only, so a broken sequence can use up several characters: E2 82 41 with
      // size 2 becomes two U+FFFD, and the 41 is dropped.
      n = 1;
    } else {
      out.append(text, i, n);
    }
    i += n;
    ++kept;
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Counts the bytes that are not continuation bytes: C3 A9 41 gives 2. A stray 80 adds nothing,
// though ClipFieldText counts it as one character.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (char c : text)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace cadastro
