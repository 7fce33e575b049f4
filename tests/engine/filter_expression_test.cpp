/*
 * Checks the reader of filter expressions, which turns text such as Nome like'ab%' into a column
 * index and a pattern. Read runs each text against the three fixed columns and hands back the code
 * and the message. The tables of cases cover what is accepted, what is refused and with which
 * message, and how long patterns are cut. Syntax errors and unknown fields have different codes.
 */
#include "FilterExpression.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

// The position here is the index that the cases expect: Cidade is 2.
std::vector<Column> Columns() {
  std::vector<Column> c(3);
  c[0].name = "Nome";
  c[1].name = "Emdereco";
  c[2].name = "Cidade";
  return c;
}

// Reads `text` against Columns(); the code, with the message in `error`.
int Read(const std::string& text, FilterExpression& f, std::string& error) {
  const Status read = ReadFilterExpression(text, Columns(), f);
  error = read.message();
  return read.code();
}

// Field names and the word like are read without regard to case, and a doubled quote inside the
// pattern stands for one: like'''' is an opening quote, one pair and a closing quote.
TEST(FilterExpressionTest, Accepted) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"Nome like'%'", 0, "%"},
      {"Nome like'ab%'", 0, "ab%"},
      {"Nome like'a''b%'", 0, "a'b%"},
      {"Nome like'a%d%'", 0, "a%d%"},
      {"Nome like''", 0, ""},
      {"Nome like''''", 0, "'"},
      {"Nome like' ab '", 0, " ab "},       // blanks inside the quotes belong to the pattern
      {"nome LIKE 'x%'", 0, "x%"},
      {"NOME Like'x%'", 0, "x%"},
      {"  Cidade   like   'Porto%'  ", 2, "Porto%"},
      {"Emdereco like'Rua ''A'' 1%'", 1, "Rua 'A' 1%"},
      {"Nome like'ação%'", 0, "ação%"},
  };
  for (const auto& [text, column, pattern] : cases) {
    FilterExpression f;
    std::string error;
    ASSERT_EQ(Read(text, f, error), DS_OK) << text << ": " << error;
    EXPECT_EQ(f.column, column) << text;
    EXPECT_EQ(f.pattern, pattern) << text;
  }
}

// In like'a'' the last two quotes form a pair, so nothing closes the pattern; in like'a'b' the
// second quote closes it and b' is left over.
TEST(FilterExpressionTest, Refused) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"Nome", DS_EBADFILTER, "expected like"},
      {"Nome = 'ab'", DS_EBADFILTER, "expected like"},
      {"Nome likes'ab%'", DS_EBADFILTER, "expected like"},
      {"Nomelike'ab%'", DS_EBADFILTER, "expected like"},
      {"Nome like", DS_EBADFILTER, "expected a pattern"},
      {"Nome like ab%", DS_EBADFILTER, "expected a pattern"},
      {"Nome like'ab%", DS_EBADFILTER, "no closing quote"},
      {"Nome like'a''", DS_EBADFILTER, "no closing quote"},
      {"Nome like'ab%' or Cidade like'x'", DS_EBADFILTER, "unexpected text"},
      {"Nome like'a'b'", DS_EBADFILTER, "unexpected text"},
      {"'ab' like Nome", DS_EBADFILTER, "field name"},
      {"   ", DS_EBADFILTER, "empty"},
      {"Nome like'\xFF'", DS_EBADFILTER, "UTF-8"},
      {"Telefone like'9%'", DS_ENOFIELD, "Field 'Telefone' not found"},
      {"Nom like'a%'", DS_ENOFIELD, "Field 'Nom' not found"},
  };
  for (const auto& [text, code, message] : cases) {
    FilterExpression f;
    std::string error;
    EXPECT_EQ(Read(text, f, error), code) << text;
    // Only a part of the message is compared, so its remaining wording may change freely.
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
  }
}

TEST(FilterExpressionTest, PatternKeepsAtMost255Characters) {
  // Characters, not bytes, and counted after the doubled quotes are undone.
  std::string quoted_254;
  for (int i = 0; i < 127; ++i) quoted_254 += "''";  // 127 quotes when read
  const std::tuple<std::string, std::string> cases[] = {
      {std::string(254, 'a') + "%", std::string(254, 'a') + "%"},
      {std::string(255, 'a') + "%", std::string(255, 'a')},
      {std::string(256, 'a'), std::string(255, 'a')},
      {quoted_254 + std::string(200, 'b'), std::string(127, '\'') + std::string(128, 'b')},
  };
  // In the last case 127 quotes leave room for 128 of the 200 b's; counting before the pairs are
  // undone would leave room for one.
  for (const auto& [inside, kept] : cases) {
    FilterExpression f;
    std::string error;
    ASSERT_EQ(Read("Nome like'" + inside + "'", f, error), DS_OK) << error;
    EXPECT_EQ(f.pattern, kept);
  }
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "ã";
  FilterExpression f;
  std::string error;
  ASSERT_EQ(Read("Nome like'" + accented + "'", f, error), DS_OK);
  EXPECT_EQ(f.pattern.size(), 255u * 2);
}

}  // namespace
}  // namespace ds
