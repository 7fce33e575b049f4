// The CSV import on any bytes, read as a stream: it never crashes, every row
// it would add is valid UTF-8 without NUL that fits its column, every problem
// names a line of the file, the text cut into pieces of any size reads as it
// reads whole, and the rows of an accepted file, written out as CSV with the
// same separator and read in again, come back value for value. The first
// input byte chooses the separator, the size of the pieces and the rules.
// Decoding Windows-1252 or UTF-16 piece by piece gives the text decoded whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CsvReader.h"
#include "CsvWriter.h"
#include "FieldText.h"
#include "FuzzCheck.h"
#include "HeaderNames.h"
#include "ImportChecks.h"
#include "TextEncoding.h"

namespace {

using cadastro::CsvReader;
using cadastro::HeaderNames;
using cadastro::ImportChecks;
using cadastro::ImportProblem;
using cadastro::ImportRules;
using cadastro::RowValues;

// Built once and shared by every run. The three column names and the width of 20 are repeated as
// literals in the checks and the written header below, so they must change together.
const HeaderNames& Names() {
  static const HeaderNames names({{"Nome", 20}, {"Emdereco", 20}, {"Cidade", 20}});
  return names;
}

struct Result {
  std::vector<RowValues> rows;
  std::vector<ImportProblem> problems;
  size_t problemCount = 0;
  size_t duplicates = 0;
  // Two imports agree when rows, both counts and the kept problems match, problems by row and
  // message in order. The sizes are compared first, which keeps the index loop within both
  // vectors.
  bool operator==(const Result& other) const {
    if (rows != other.rows || problemCount != other.problemCount || duplicates != other.duplicates ||
        problems.size() != other.problems.size())
      return false;
    for (size_t i = 0; i < problems.size(); ++i)
      if (problems[i].row != other.problems[i].row || problems[i].message != other.problems[i].message)
        return false;
    return true;
  }
};

// Runs one whole import, feeding the reader `piece` bytes at a time; `piece` must be at least 1,
// or the loop would never advance.
Result Import(const std::string& text, char separator, size_t piece, const ImportRules& rules) {
  Result result;
  // Declared before the reader, whose callback refers to it, so that it outlives the reader.
  ImportChecks checks(Names(), rules, true, [&](size_t, RowValues&& row) { result.rows.push_back(row); },
                      nullptr);
  CsvReader reader(separator, [&](size_t line, std::vector<std::string>& values) { checks.TakeRow(line, values); });
  std::optional<ImportProblem> problem;
  // Stops at the first problem the reader returns; substr cuts the last piece short where the text
  // ends.
  for (size_t at = 0; at < text.size() && !problem; at += piece)
    problem = reader.Feed(std::string_view(text).substr(at, piece));
  // The reader is finished only if no piece failed. Its problem, from either step, goes to the
  // checks before they are finished and their results read.
  if (!problem) problem = reader.Finish();
  if (problem) checks.StopReading(*problem);
  checks.Finish();
  result.problems = checks.Problems();
  result.problemCount = checks.ProblemCount();
  result.duplicates = checks.Duplicates().count;
  return result;
}

// Small pieces split characters: with a piece of 1, each UTF-16 unit arrives in two calls, so the
// decoder must carry the odd byte over.
void CheckDecoding(const std::string& bytes, cadastro::TextEncoding encoding, size_t piece) {
  std::string whole, pieces;
  cadastro::TextDecoder once(encoding);
  const bool wholeOk = once.Decode(bytes, whole) && once.Finish();
  cadastro::TextDecoder stream(encoding);
  bool streamOk = true;
  for (size_t at = 0; at < bytes.size() && streamOk; at += piece)
    streamOk = stream.Decode(std::string_view(bytes).substr(at, piece), pieces);
  streamOk = streamOk && stream.Finish();
  FUZZ_CHECK(wholeOk == streamOk, "decoded whole and in pieces disagree on the text's validity");
  // The texts are compared only when decoding succeeds, as a failed one may have stopped with
  // different amounts written.
  if (wholeOk) {
    FUZZ_CHECK(whole == pieces, "decoded in pieces, the text differs");
    FUZZ_CHECK(cadastro::IsValidUtf8(whole), "the decoded text is not UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char separator = ",;\t|"[choice & 3];
  // Sizes run from 1 to 22 in steps of 3. For example, choice 0x2D gives separator ';', piece 1 +
  // 3 * 3 = 10, and only `shorten` set.
  const size_t piece = 1 + ((choice >> 2) & 7) * 3;
  ImportRules rules;
  rules.shorten = (choice & 0x20) != 0;
  rules.keepDuplicates = (choice & 0x40) != 0;
  rules.strict = (choice & 0x80) != 0;

  // A piece longer than the text feeds it in one call, and the added 1 keeps the step above zero
  // for an empty text.
  const Result first = Import(text, separator, text.size() + 1, rules);
  FUZZ_CHECK(Import(text, separator, piece, rules) == first, "read in pieces, the file reads otherwise");

  // One more than the newlines, so "a\nb" has 2 lines; this is the upper bound for a problem's
  // row.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(first.problems.size() <= ImportChecks::kProblemsKept, "too many problems kept");
  FUZZ_CHECK(first.problemCount >= first.problems.size(), "problems counted short");
  for (const ImportProblem& problem : first.problems)
    FUZZ_CHECK(problem.row >= 1 && problem.row <= lines, "problem on line " + std::to_string(problem.row));
  for (const RowValues& row : first.rows) {
    FUZZ_CHECK(row.size() == 3, "row of " + std::to_string(row.size()) + " values");
    bool any = false;
    for (const std::optional<std::string>& value : row) {
      if (!value) continue;
      any = true;
      FUZZ_CHECK(!value->empty(), "an empty value is a null one");
      FUZZ_CHECK(cadastro::IsValidUtf8(*value), "not UTF-8: " + *value);
      FUZZ_CHECK(value->find('\0') == std::string::npos, "a NUL in " + *value);
      // Trailing blanks do not count towards the width: 20 characters followed by spaces still
      // fit.
      std::string stored = *value;
      while (!stored.empty() && stored.back() == ' ') stored.pop_back();
      FUZZ_CHECK(cadastro::CharacterCount(stored) <= 20, "too long: " + *value);
    }
    FUZZ_CHECK(any, "a row without values is added");
  }

  CheckDecoding(text, cadastro::TextEncoding::kWindows1252, piece);
  // The low bit also takes part in choosing the separator, so ',' and tab go with little-endian,
  // ';' and '|' with big-endian.
  CheckDecoding(text, choice & 1 ? cadastro::TextEncoding::kUtf16Be : cadastro::TextEncoding::kUtf16Le, piece);

  // Only a file without problems has to come back value for value.
  if (first.problemCount > 0) return 0;
  cadastro::CsvStyle style;
  style.separator = separator;
  std::string again;
  cadastro::AppendCsvRecord(again, std::vector<std::string>{"Nome", "Emdereco", "Cidade"}, style);
  for (const RowValues& row : first.rows) cadastro::AppendCsvRecord(again, row, style);
  ImportRules plain;
  // Rows that the first import let through twice must not be held back as duplicates now, whatever
  // rule the input chose.
  plain.keepDuplicates = true;
  const Result second = Import(again, separator, again.size() + 1, plain);
  FUZZ_CHECK(second.problemCount == 0, "the written file is refused: line " +
                                           std::to_string(second.problems.front().row) + ": " +
                                           second.problems.front().message);
  FUZZ_CHECK(second.rows == first.rows, "the rows do not come back as they were");
  return 0;
}
