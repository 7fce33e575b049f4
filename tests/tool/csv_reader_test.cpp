// CSV as people's spreadsheets write it, read into records with the line each
// starts on: "2[a|b]" is a record of two values starting on line 2.
#include <gtest/gtest.h>

#include "CsvReader.h"

namespace cadastro {
namespace {

std::string Records(const std::string& text) {
  std::string out;
  std::optional<CsvProblem> problem =
      CsvReader::Read(text, [&](size_t line, const std::vector<std::string>& values) {
        out += std::to_string(line) + "[";
        for (size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + values[i];
        out += "]";
      });
  if (problem) out += " problem at line " + std::to_string(problem->line) + ": " + problem->message;
  return out;
}

TEST(CsvReader, ReadsWhatSpreadsheetsWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::string records;
  } cases[] = {
      {"LF", "a,b\nc,d\n", "1[a|b]2[c|d]"},
      {"CRLF", "a,b\r\nc,d\r\n", "1[a|b]2[c|d]"},
      {"no line break at the end", "a,b\nc,d", "1[a|b]2[c|d]"},
      {"byte-order mark", "\xEF\xBB\xBFNome,b\n", "1[Nome|b]"},
      {"a mark inside the text is text", "a\n\xEF\xBB\xBFx\n", "1[a]2[\xEF\xBB\xBFx]"},
      {"comma in quotes", "\"Rua A, 12\",b\n", "1[Rua A, 12|b]"},
      {"doubled quotes", "\"Ana \"\"Aninha\"\"\",b\n", "1[Ana \"Aninha\"|b]"},
      {"line breaks in quotes move the next line on", "\"x\ny\r\nz\",b\nc,d\n", "1[x\ny\r\nz|b]4[c|d]"},
      {"empty lines are skipped", "a\n\n\r\nb\n", "1[a]4[b]"},
      {"empty values", ",,\n\"\",x,\n", "1[||]2[|x|]"},
      {"blanks are kept", " a , b\t\n", "1[ a | b\t]"},
      {"accents and emoji", "S\xC3\xA3o Jo\xC3\xA3o,\xF0\x9F\x98\x80\n", "1[S\xC3\xA3o Jo\xC3\xA3o|\xF0\x9F\x98\x80]"},
      {"empty file", "", ""},
      {"unclosed quote", "a\n\"b\nc\n", "1[a] problem at line 2: a quoted value is not closed"},
      {"quote inside an unquoted value", "a\nb\"c\n",
       "1[a] problem at line 2: the quoting is broken: a quote inside a value that does not start "
       "with one, or text after a closing quote"},
      {"text after a closing quote", "\"a\"b\n",
       " problem at line 1: the quoting is broken: a quote inside a value that does not start "
       "with one, or text after a closing quote"},
  };
  for (const Case& c : cases) EXPECT_EQ(Records(c.text), c.records) << c.name;
}

}  // namespace
}  // namespace cadastro
