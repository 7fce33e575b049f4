// The like matcher works on UTF-8 bytes: a literal character matches only the
// same bytes, "_" steps over one whole code point, and after a mismatch the
// matcher resumes one code point past the place where the last "%" began, the
// classic greedy wildcard match that needs no recursion.
#include "Like.h"

#include "Text.h"

namespace ds {

bool LikeMatch(std::string_view pattern, std::string_view text) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t p = 0, t = 0;
  size_t star_p = kNone, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '%') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (pc == '_') {
        ++p;
        t = NextCodePoint(text, t);
        continue;
      }
      if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (star_p == kNone) return false;
    p = star_p;
    star_t = NextCodePoint(text, star_t);
    t = star_t;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

LikePattern::LikePattern(std::string pattern) : pattern_(std::move(pattern)) {
  const size_t wild = pattern_.find_first_of("%_");
  prefix_ = pattern_.substr(0, wild);
  if (wild == std::string::npos) {
    shape_ = Shape::kExact;
  } else if (pattern_.find_first_not_of('%', wild) != std::string::npos) {
    shape_ = Shape::kGeneral;
  } else {
    shape_ = prefix_.empty() ? Shape::kAny : Shape::kPrefix;
  }
}

}  // namespace ds
