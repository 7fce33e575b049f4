/*
 * Takes a filter text apart in one forward scan, folds text through ICU in UTF-16, and matches
 * like patterns over code points with a row of prefix results instead of backtracking. The
 * functions share no state; when case is ignored, ReferenceTable folds both the pattern and the
 * value before it calls LikeNaive. A failed ICU call aborts through FUZZ_CHECK, while a filter
 * text in another form just gives an empty result.
 */
#include "NaiveFilter.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "FuzzCheck.h"
#include "Utf8.h"

namespace fuzz {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::u16string ToUtf16(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes; the extra one leaves room for a
  // terminating NUL.
  std::u16string out(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  FUZZ_CHECK(U_SUCCESS(status), "u_strFromUTF8");
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  // One unit takes at most three bytes, and a surrogate pair takes four for its two units.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  FUZZ_CHECK(U_SUCCESS(status), "u_strToUTF8");
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

std::optional<NaiveFilter> ReadNaiveFilter(std::string_view text) {
  // Checked first, because the scan below splits only at ASCII characters: the pattern it cuts out
  // is then valid too and can be decoded without a test.
  if (!DecodeUtf8(text)) return std::nullopt;
  size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && Blank(text[i])) ++i;
  };
  const auto word = [&] {
    const size_t start = i;
    while (i < text.size() && !Blank(text[i]) && text[i] != '\'') ++i;
    return std::string(text.substr(start, i - start));
  };
  NaiveFilter out;
  blanks();
  out.field = word();
  if (out.field.empty()) return std::nullopt;
  blanks();
  std::string like = word();
  for (char& c : like) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (like != "like") return std::nullopt;
  blanks();
  if (i == text.size() || text[i] != '\'') return std::nullopt;
  ++i;
  std::string pattern;
  for (;;) {
    if (i == text.size()) return std::nullopt;
    // A doubled quote stands for one quote and a single one ends the pattern: 'a''b' gives a'b.
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        pattern += '\'';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    pattern += text[i++];
  }
  blanks();
  if (i != text.size()) return std::nullopt;
  std::u32string points = *DecodeUtf8(pattern);
  // Cut by code points after the quotes are undone, so a doubled quote counts once and no
  // character is split.
  if (points.size() > 255) points.resize(255);
  out.pattern = EncodeUtf8(points);
  return out;
}

std::string FoldNaive(std::string_view text) {
  const std::u16string source = ToUtf16(text);
  std::u16string folded(source.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                  reinterpret_cast<const UChar*>(source.data()),
                                  static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
  FUZZ_CHECK(U_SUCCESS(status), "u_strFoldCase");
  folded.resize(static_cast<size_t>(n));

  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  FUZZ_CHECK(U_SUCCESS(status), "NFD");
  std::u16string decomposed(folded.size() * 4 + 16, u'\0');
  const int32_t m =
      unorm2_normalize(nfd, reinterpret_cast<const UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                       reinterpret_cast<UChar*>(decomposed.data()), static_cast<int32_t>(decomposed.size()), &status);
  FUZZ_CHECK(U_SUCCESS(status), "unorm2_normalize");
  decomposed.resize(static_cast<size_t>(m));

  std::u16string kept;
  for (size_t k = 0; k < decomposed.size();) {
    UChar32 c;
    U16_NEXT(decomposed.data(), k, decomposed.size(), c);
    const int8_t type = u_charType(c);
    // É folds to é, decomposes to e and U+0301, and keeps only the e; spacing marks stay.
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) continue;
    if (U_IS_BMP(c)) {
      kept += static_cast<char16_t>(c);
    } else {
      kept += static_cast<char16_t>(U16_LEAD(c));
      kept += static_cast<char16_t>(U16_TRAIL(c));
    }
  }
  return ToUtf8(kept);
}

bool LikeNaive(std::string_view pattern, std::string_view text) {
  const std::u32string p = *DecodeUtf8(pattern);
  const std::u32string t = *DecodeUtf8(text);
  // match[j]: the pattern's first i characters match the text's first j.
  std::vector<char> match(t.size() + 1, 0), next(t.size() + 1, 0);
  match[0] = 1;
  for (size_t i = 0; i < p.size(); ++i) {
    // Cleared for each pattern character, since the branch for an ordinary character writes only
    // the matches.
    next.assign(t.size() + 1, 0);
    for (size_t j = 0; j <= t.size(); ++j) {
      if (p[i] == U'%') {
        // The % either stands for nothing or takes one more character, which is why j must run
        // upwards. For "a%" on "abc" the row goes from 0100 to 0111.
        next[j] = match[j] || (j > 0 && next[j - 1]);
      } else if (j > 0 && match[j - 1] && (p[i] == U'_' || p[i] == t[j - 1])) {
        next[j] = 1;
      }
    }
    match.swap(next);
  }
  return match[t.size()] != 0;
}

}  // namespace fuzz
