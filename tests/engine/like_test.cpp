#include "Like.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

struct LikeCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(LikeTest, Wildcards) {
  const LikeCase cases[] = {
      {"ab%", "abc", true},
      {"ab%", "ab", true},       // "%" takes the empty run too
      {"ab%", "xab", false},     // a prefix, not a part
      {"ab%", "a", false},
      {"%", "", true},
      {"%", "qualquer", true},
      {"%%", "x", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"a%d%", "abcd", true},    // "a" first, "d" somewhere after
      {"a%d%", "adx", true},
      {"a%d%", "abc", false},
      {"a%d", "abdd", true},     // the last "%" backs off to let "d" end the text
      {"a%d", "abdx", false},
      {"_", "a", true},
      {"_", "ã", true},          // one character, two bytes
      {"_", "😀", true},
      {"_", "", false},
      {"_", "ab", false},
      {"J_o%", "João", false},   // "_" is one character: "J", "o", then "ã" is not "o"
      {"Jo_o%", "João Silva", true},
      {"%ão", "Conceição", true},
      {"%a%b%c%", "xaxbxcx", true},
      {"%a%b%c%", "xcxbxax", false},
      {"a''b%", "a''bc", true},  // quotes are ordinary characters here
      {"%_%_%", "ab", true},
      {"%_%_%", "a", false},
  };
  for (const LikeCase& c : cases) {
    EXPECT_EQ(LikeMatch(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    EXPECT_EQ(LikePattern(c.pattern).matches(c.text), c.matches) << "shaped: " << c.pattern << " / " << c.text;
  }
}

TEST(LikeTest, LongTextWithManyWildcardsEnds) {
  // The greedy matcher never backtracks exponentially.
  const std::string text(5000, 'a');
  EXPECT_FALSE(LikeMatch("%a%a%a%a%a%a%a%a%a%b", text));
  EXPECT_TRUE(LikeMatch("%a%a%a%a%a%a%a%a%a%", text));
}

TEST(LikeTest, Shapes) {
  using S = LikePattern::Shape;
  const std::tuple<const char*, S, const char*> cases[] = {
      {"%", S::kAny, ""},          {"%%", S::kAny, ""},        {"ab%", S::kPrefix, "ab"},
      {"ab%%", S::kPrefix, "ab"},  {"ab", S::kExact, "ab"},    {"", S::kExact, ""},
      {"a%d%", S::kGeneral, "a"},  {"ab_", S::kGeneral, "ab"}, {"%ab", S::kGeneral, ""},
  };
  for (const auto& [pattern, shape, prefix] : cases) {
    const LikePattern p(pattern);
    EXPECT_EQ(p.shape(), shape) << pattern;
    EXPECT_EQ(p.literal_prefix(), prefix) << pattern;
  }
}

}  // namespace
}  // namespace ds
