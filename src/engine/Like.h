// The like comparison of the filter: "%" stands for any run of characters
// (the empty run included), "_" for exactly one character, every other
// character for itself. Characters are code points; there is no escape.
// Case is not handled here: for a comparison without regard to case both the
// pattern and the texts are folded first (Fold.h).
#pragma once

#include <string>
#include <string_view>

namespace ds {

// Whether `text` matches `pattern`. REQUIRES: both valid UTF-8.
// Linear in practice; at worst O(|pattern| * |text|), never exponential.
bool LikeMatch(std::string_view pattern, std::string_view text);

// A pattern read once, with the shape that lets the common cases skip the
// general matcher: "abc%" is a pure prefix test, "%" accepts any text.
class LikePattern {
 public:
  enum class Shape {
    kAny,      // only "%" signs: every text
    kPrefix,   // a literal followed by "%" signs only
    kExact,    // no wildcard at all
    kGeneral,  // anything else
  };

  LikePattern() = default;
  explicit LikePattern(std::string pattern);

  bool matches(std::string_view text) const {
    switch (shape_) {
      case Shape::kAny: return true;
      case Shape::kPrefix: return text.substr(0, prefix_.size()) == prefix_;
      case Shape::kExact: return text == prefix_;
      case Shape::kGeneral: break;
    }
    return LikeMatch(pattern_, text);
  }

  const std::string& pattern() const { return pattern_; }
  // The literal characters before the first wildcard.
  const std::string& literal_prefix() const { return prefix_; }
  Shape shape() const { return shape_; }

 private:
  std::string pattern_;
  std::string prefix_;
  Shape shape_ = Shape::kAny;
};

}  // namespace ds
