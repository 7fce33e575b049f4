// UTF-8 checks and the stored form of a text, on the program's one codec
// (Utf8.h), whose strict decoder lets whatever passes IsValidUtf8 convert to
// UTF-16 for ICU without loss.
#include "Text.h"

#include <unicode/uchar.h>

#include "Utf8.h"

namespace ds {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void Encode(char32_t cp, std::string& out) {
  char bytes[4];
  out.append(bytes, utf8::Encode(cp, bytes));
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return utf8::IsValid(text); }

size_t CodePointCount(std::string_view text) { return utf8::CodePointCount(text); }

std::string NormaliseText(std::string_view text, int width) {
  const size_t limit = width > 0 ? static_cast<size_t>(width) : static_cast<size_t>(-1);
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  size_t kept = 0;
  size_t i = 0;
  while (i < text.size() && kept < limit) {
    if (text[i] == '\0') break;
    char32_t cp;
    const size_t len = utf8::DecodeAt(text, i, cp);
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
    char32_t ca = 0, cb = 0;
    size_t la = utf8::DecodeAt(a, i, ca), lb = utf8::DecodeAt(b, j, cb);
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
