// Folding for case- and accent-insensitive matching. Most names are ASCII or
// Latin letters with accents, so those go through a per-character table built
// once from ICU; the table agrees with the whole-text ICU path because case
// folding works per code point and, for a text that holds no combining marks
// of its own, decomposing character by character gives the same sequence as
// decomposing the whole text.
#include "Fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ds {
namespace {

bool DroppedMark(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

const UNormalizer2* Nfd() {
  static const UNormalizer2* nfd = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFD unavailable: ") + u_errorName(status));
    return n;
  }();
  return nfd;
}

void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// Runs an ICU transformation that reports the size it needs, growing `out`
// once when the first attempt does not fit.
template <typename F>
void Transform(std::vector<UChar>& out, int32_t& len, size_t guess, F f, const char* what) {
  if (out.size() < guess) out.resize(guess);
  UErrorCode status = U_ZERO_ERROR;
  len = f(out.data(), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(len));
    status = U_ZERO_ERROR;
    len = f(out.data(), static_cast<int32_t>(out.size()), &status);
  }
  Check(status, what);
}

// One entry per code point U+0080..U+07FF: its folded UTF-8, or a note that
// the character is itself a combining mark and needs the whole-text path.
struct TwoByteEntry {
  char bytes[7];
  uint8_t length;  // kNeedsIcu: take the whole-text path
};
constexpr uint8_t kNeedsIcu = 0xFF;

const std::array<TwoByteEntry, 0x800 - 0x80>& TwoByteTable() {
  static const auto table = [] {
    std::array<TwoByteEntry, 0x800 - 0x80> t{};
    std::string folded;
    for (UChar32 c = 0x80; c < 0x800; ++c) {
      TwoByteEntry& e = t[static_cast<size_t>(c - 0x80)];
      e.length = kNeedsIcu;
      if (u_getCombiningClass(c) != 0 || DroppedMark(c)) continue;
      char utf8[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      FoldTextWithIcu(std::string_view(utf8, 2), folded);
      if (folded.size() > sizeof e.bytes) continue;
      std::memcpy(e.bytes, folded.data(), folded.size());
      e.length = static_cast<uint8_t>(folded.size());
    }
    return t;
  }();
  return table;
}

}  // namespace

void FoldTextWithIcu(std::string_view text, std::string& out) {
  thread_local std::vector<UChar> utf16, folded, decomposed;
  out.clear();
  if (text.empty()) return;
  int32_t n16 = 0, nfold = 0, nnfd = 0;
  Transform(utf16, n16, text.size() + 1, [&](UChar* d, int32_t cap, UErrorCode* st) {
    int32_t len = 0;
    u_strFromUTF8(d, cap, &len, text.data(), static_cast<int32_t>(text.size()), st);
    return len;
  }, "UTF-8 conversion");
  Transform(folded, nfold, static_cast<size_t>(n16) + 8, [&](UChar* d, int32_t cap, UErrorCode* st) {
    return u_strFoldCase(d, cap, utf16.data(), n16, U_FOLD_CASE_DEFAULT, st);
  }, "case folding");
  const UNormalizer2* nfd = Nfd();
  Transform(decomposed, nnfd, static_cast<size_t>(nfold) * 2 + 8, [&](UChar* d, int32_t cap, UErrorCode* st) {
    return unorm2_normalize(nfd, folded.data(), nfold, d, cap, st);
  }, "decomposition");

  // Drop the marks in place, then back to UTF-8.
  int32_t kept = 0;
  for (int32_t i = 0; i < nnfd;) {
    UChar32 c;
    const int32_t start = i;
    U16_NEXT(decomposed.data(), i, nnfd, c);
    if (DroppedMark(c)) continue;
    for (int32_t k = start; k < i; ++k) decomposed[static_cast<size_t>(kept++)] = decomposed[static_cast<size_t>(k)];
  }
  out.resize(static_cast<size_t>(kept) * 3);
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, decomposed.data(), kept, &status);
  Check(status, "UTF-8 conversion");
  out.resize(static_cast<size_t>(len));
}

void FoldText(std::string_view text, std::string& out) {
  // The first fold of a column folds every name of the table while the user
  // waits for the first keystroke's rows, so the common characters are
  // written straight into room made once: ASCII eight bytes at a time, a
  // two-byte character as its table entry. A two-byte character folds to at
  // most sizeof(TwoByteEntry::bytes) bytes, so 4 bytes of room per input byte
  // always suffice, the fixed-size copy of an entry included.
  const auto& table = TwoByteTable();
  const size_t n = text.size();
  // Short texts (every name) are folded on the stack and copied out once.
  char local[256];
  if (4 * n > sizeof local) out.resize(4 * n);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  char* const begin = 4 * n > sizeof local ? out.data() : local;
  char* w = begin;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (size_t i = 0; i < n;) {
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & kHigh) == 0) {
        // Bit 7 of each byte: set from 'A' on, and set past 'Z'.
        const uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Full;
        const uint64_t past_z = word + 0x2525252525252525ull;
        word |= ((from_a & ~past_z) & kHigh) >> 2;
        std::memcpy(w, &word, 8);
        w += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      *w++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n) {
      const unsigned c = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      const TwoByteEntry& e = table[c - 0x80];
      if (e.length != kNeedsIcu) {
        std::memcpy(w, e.bytes, sizeof e.bytes);
        w += e.length;
        i += 2;
        continue;
      }
    }
    FoldTextWithIcu(text, out);
    return;
  }
  if (begin == local) out.assign(local, static_cast<size_t>(w - begin));
  else out.resize(static_cast<size_t>(w - begin));
}

}  // namespace ds
