// UTF-8 checks and the stored form of a text. The decoder is strict: no
// overlong forms, no surrogates, nothing above U+10FFFF, so whatever passes
// IsValidUtf8 converts to UTF-16 for ICU without loss.
#include "Text.h"

#include <unicode/uchar.h>

namespace ds {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `i`. Returns its length in bytes, or 0 when the
// bytes there are not a well-formed sequence.
size_t Decode(std::string_view s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII are by far the most common case.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const size_t len = Decode(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string NormaliseText(std::string_view text, int width) {
  const size_t limit = width > 0 ? static_cast<size_t>(width) : static_cast<size_t>(-1);
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  size_t kept = 0;
  size_t i = 0;
  while (i < text.size() && kept < limit) {
    if (text[i] == '\0') break;
    char32_t cp;
    const size_t len = Decode(text, i, cp);
    if (len == 0) {
      // One replacement per offending byte keeps the rule simple and the
      // output bounded by three times the input.
      Encode(kReplacement, out);
      ++i;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
    ++kept;
  }
  size_t end = out.size();
  while (end > 0 && out[end - 1] == ' ') --end;
  out.resize(end);
  return out;
}

std::string_view FirstCodePoints(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) i = NextCodePoint(text, i);
  return text.substr(0, i);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca, cb;
    size_t la = Decode(a, i, ca), lb = Decode(b, j, cb);
    // Malformed bytes only ever equal the very same malformed bytes.
    if (la == 0 || lb == 0) {
      if (la != lb || a[i] != b[j]) return false;
      la = lb = 1;
    } else if (ca != cb &&
               u_foldCase(static_cast<UChar32>(ca), U_FOLD_CASE_DEFAULT) !=
                   u_foldCase(static_cast<UChar32>(cb), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

}  // namespace ds
