// CSV as people's spreadsheets write it, read into records with the line each
// starts on: "2[a|b]" is a record of two values starting on line 2.
#include <gtest/gtest.h>

#include "CsvReader.h"

namespace cadastro {
namespace {

// The records of `text` fed in pieces of `piece` bytes (0: all at once).
std::string Records(const std::string& text, size_t piece = 0, char separator = ',') {
  std::string out;
  CsvReader reader(separator, [&](size_t line, std::vector<std::string>& values) {
    out += std::to_string(line) + "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + values[i];
    out += "]";
  });
  std::optional<CsvProblem> problem;
  for (size_t at = 0; at < text.size() && !problem; at += piece ? piece : text.size())
    problem = reader.Feed(std::string_view(text).substr(at, piece ? piece : text.size()));
  if (!problem) problem = reader.Finish();
  if (problem) out += " problem at line " + std::to_string(problem->row) + ": " + problem->message;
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
  // However the text is cut into pieces, the records are the same.
  for (const Case& c : cases)
    for (size_t piece : {0, 1, 2, 5})
      EXPECT_EQ(Records(c.text, piece), c.records) << c.name << ", pieces of " << piece;
}

TEST(CsvReader, TakesTheSeparatorItIsGiven) {
  EXPECT_EQ(Records("Nome;Cidade\r\n\"Rua A; 2\";S\xE3o, SP\r\n", 0, ';'), "1[Nome|Cidade]2[Rua A; 2|S\xE3o, SP]");
  EXPECT_EQ(Records("a\tb c\n", 0, '\t'), "1[a|b c]");
}

// A line or a record no register row could need stops the reading as soon as
// it is seen, however much follows: the reader never holds it whole.
TEST(CsvReader, StopsAtALineOrRecordLongerThanTheLimit) {
  const std::string longLine(CsvReader::kMaxRecordBytes + 1, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string records;
  } cases[] = {
      {"a line without a break", "a\n" + longLine,
       "1[a] problem at line 2: the line is longer than 64 KiB, far longer than a row of clients: "
       "this is not CSV text of clients"},
      {"a line with its break", "a\n" + longLine + "\nb\n",
       "1[a] problem at line 2: the line is longer than 64 KiB, far longer than a row of clients: "
       "this is not CSV text of clients"},
      {"a quote never closed", "a\n\"b\n" + std::string(70000, '\n'),
       "1[a] problem at line 2: a quoted value that starts here runs on for more than 64 KiB: its "
       "closing quote is missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(Records(c.text, 4096), c.records) << c.name;
  const std::string justFits(CsvReader::kMaxRecordBytes - 1, 'x');
  EXPECT_EQ(Records(justFits + "\n", 4096), "1[" + justFits + "]");
}

}  // namespace
}  // namespace cadastro
