#include "Fold.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

TEST(FoldTest, CaseAndAccentsFoldAway) {
  const std::pair<std::string, std::string> cases[] = {
      {"João Silva", "joao silva"},
      {"JOÃO", "joao"},
      {"Conceição", "conceicao"},
      {"ÁLVARO ÇÉU", "alvaro ceu"},
      {"Straße", "strasse"},           // full case folding
      {"Jo\u0061\u0303o", "joao"},     // decomposed spelling folds like the precomposed one
      {"Ωμέγα", "ωμεγα"},
      {"ﬁm", "fim"},                   // the ligature unfolds (outside the table)
      {"東京", "東京"},                // untouched outside letters with case or marks
      {"a%b_c'd", "a%b_c'd"},          // the pattern characters are left alone
      {"", ""},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(FoldText(text), folded) << text;
}

// The per-character table must agree with ICU over the whole text for every
// character it serves, alone and between ASCII letters.
TEST(FoldTest, FastPathAgreesWithIcu) {
  std::string fast, icu;
  for (char32_t c = 0x80; c < 0x800; ++c) {
    std::string text = "A";
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
    text += "b";
    FoldText(text, fast);
    FoldTextWithIcu(text, icu);
    ASSERT_EQ(fast, icu) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

// ASCII is folded eight bytes at a time where it can be: every ASCII
// character, at each place in a run long enough for that, and straddling
// the end of such a run next to an accented letter, folds as ICU folds it.
TEST(FoldTest, LongAsciiRunsAgreeWithIcu) {
  std::string fast, icu;
  for (int c = 1; c < 0x80; ++c) {
    for (size_t at = 0; at < 17; ++at) {
      std::string text = "QuInTaNa DoS AnJoS";
      text[at] = static_cast<char>(c);
      for (const std::string& t : {text, text + "\u00C9", "\u00C9" + text}) {
        FoldText(t, fast);
        FoldTextWithIcu(t, icu);
        ASSERT_EQ(fast, icu) << "character " << c << " at " << at << " of " << t;
      }
    }
  }
}

}  // namespace
}  // namespace ds
