// A plain reference for the filter: reading "<field> like '<pattern>'", the
// folded form for matching without regard to case, and the like comparison,
// each written the simplest way, to be compared with the engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct NaiveFilter {
  std::string field;
  std::string pattern;  // quotes undone, at most 255 characters
};

// Reads the one accepted form: blanks (space, tab, CR, LF) around the words,
// a word runs up to a blank or a quote, "like" in any case, the pattern in
// single quotes with '' for a quote, nothing after it. Nothing when the text
// is not in that form or not valid UTF-8.
std::optional<NaiveFilter> ReadNaiveFilter(std::string_view text);

// Case folding, then canonical decomposition with the nonspacing and
// enclosing marks dropped, computed by ICU over the whole text.
std::string FoldNaive(std::string_view text);

// "%" any run of characters, "_" one character, the rest themselves,
// over code points. REQUIRES: valid UTF-8.
bool LikeNaive(std::string_view pattern, std::string_view text);

}  // namespace fuzz
