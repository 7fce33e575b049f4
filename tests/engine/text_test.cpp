/*
 * Table-driven checks of the text helpers on UTF-8 input: the form a value is stored in, validity,
 * counting and cutting by code point, and comparing names without regard to case.
 */
#include "Text.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

using namespace std::string_literals;

struct NormaliseCase {
  // A std::string, so that with the s suffix a case keeps the bytes after an embedded NUL.
  std::string input;
  // Limit in characters; 0 sets no limit.
  int width;
  std::string stored;
};

TEST(TextTest, StoredForm) {
  // A NUL ends the text, and only trailing spaces are trimmed, not tabs or newlines. Each invalid
  // byte becomes U+FFFD and counts as one character: at width 2, ã and the first replacement fill
  // the limit, so the second \xFF and the z are dropped.
  const NormaliseCase cases[] = {
      {"Ana  ", 20, "Ana"},
      {"  Ana", 20, "  Ana"},
      {"Francisco de Assis Pereira", 20, "Francisco de Assis P"},
      // Width counts characters, not bytes: 20 accented letters fit whole.
      {"ÁÉÍÓÚáéíóúÃÕãõÇçÂÊÔâXYZ", 20, "ÁÉÍÓÚáéíóúÃÕãõÇçÂÊÔâ"},
      {"ab\0cd"s, 20, "ab"},
      {"\0abc"s, 20, ""},
      // Cut first, then trim what the cut left at the end.
      {"abcd e", 5, "abcd"},
      {"abc   ", 4, "abc"},
      {"a\t", 20, "a\t"},
      {"linha\n", 20, "linha\n"},
      {"   ", 20, ""},
      {"", 20, ""},
      {"😀😀", 1, "😀"},
      {"\xFF", 20, "\xEF\xBF\xBD"},
      {"ab\xC3", 20, "ab\xEF\xBF\xBD"},
      {"\xC3\xA3\xFF\xFFz", 2, "ã\xEF\xBF\xBD"},
      {"sem limite de largura aqui", 0, "sem limite de largura aqui"},
  };
  for (const NormaliseCase& c : cases)
    EXPECT_EQ(NormaliseText(c.input, c.width), c.stored) << "input: " << c.input << " width " << c.width;
}

TEST(TextTest, Utf8Validity) {
  // The pair \xE2\x82 is the euro sign above without its last byte.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"Conceição", true},
      {"\xE2\x82\xAC", true},        // euro sign
      {"😀", true},
      {"\xF4\x8F\xBF\xBF", true},    // U+10FFFF
      {"\xC0\xAF", false},           // overlong "/"
      {"\xE0\x80\xAF", false},       // overlong, three bytes
      {"\xED\xA0\x80", false},       // a surrogate
      {"\xF4\x90\x80\x80", false},   // beyond U+10FFFF
      {"\x80", false},               // a lone continuation byte
      {"ab\xC3", false},             // cut short
      {"\xE2\x82", false},
      {"\xC3\x28", false},           // continuation missing
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(TextTest, CodePointsAndPrefixes) {
  // Ten code points in fifteen bytes.
  EXPECT_EQ(CodePointCount("São João 😀"), 10u);
  // The cut falls after ã's second byte, never inside it.
  EXPECT_EQ(FirstCodePoints("São João", 2), "Sã");
  EXPECT_EQ(FirstCodePoints("ab", 5), "ab");
}

TEST(TextTest, NamesIgnoringCase) {
  // Case is folded beyond ASCII, but accents still tell names apart.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"Nome", "NOME", true},  {"Nome", "nome", true},    {"Nome", "Nomes", false},
      {"AÇÃO", "ação", true},  {"acao", "ação", false},   {"", "", true},
      {"Cidade", "Cidad", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(SameNameIgnoringCase(a, b), same) << a << " / " << b;
}

}  // namespace
}  // namespace ds
