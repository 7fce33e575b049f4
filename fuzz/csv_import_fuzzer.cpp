// The CSV import on any bytes: it never crashes, every row it would add is
// valid UTF-8 without NUL that fits its column, every problem names a line of
// the file, and the rows of an accepted file, written out as CSV and read in
// again, come back value for value.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CsvImport.h"
#include "CsvReader.h"
#include "CsvWriter.h"
#include "FieldText.h"
#include "FuzzCheck.h"

namespace {

using cadastro::CsvImport;
using cadastro::CsvProblem;
using cadastro::CsvReader;
using cadastro::RegisterColumn;
using cadastro::RowValues;

const std::vector<RegisterColumn> kColumns = {{"Nome", 20}, {"Emdereco", 20}, {"Cidade", 20}};

int FindColumn(const std::string& name) {
  for (size_t i = 0; i < kColumns.size(); ++i) {
    const std::string& column = kColumns[i].name;
    if (name.size() != column.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(column[k]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

struct Result {
  std::vector<RowValues> rows;
  std::vector<CsvProblem> problems;
};

Result Import(const std::string& text) {
  Result result;
  CsvImport import(kColumns, FindColumn, [&](size_t, RowValues&& row) { result.rows.push_back(row); });
  std::optional<CsvProblem> problem = CsvReader::Read(
      text, [&](size_t line, const std::vector<std::string>& values) { import.Take(line, values); });
  if (problem) import.AddProblem(*problem);
  import.Finish();
  result.problems = import.Problems();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Result first = Import(text);

  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const CsvProblem& problem : first.problems)
    FUZZ_CHECK(problem.line >= 1 && problem.line <= lines, "problem on line " + std::to_string(problem.line));
  for (const RowValues& row : first.rows) {
    FUZZ_CHECK(row.size() == kColumns.size(), "row of " + std::to_string(row.size()) + " values");
    for (const std::optional<std::string>& value : row) {
      if (!value) continue;
      FUZZ_CHECK(!value->empty(), "an empty value is a null one");
      FUZZ_CHECK(cadastro::IsValidUtf8(*value), "not UTF-8: " + *value);
      FUZZ_CHECK(value->find('\0') == std::string::npos, "a NUL in " + *value);
      std::string stored = *value;
      while (!stored.empty() && stored.back() == ' ') stored.pop_back();
      FUZZ_CHECK(cadastro::CharacterCount(stored) <= 20, "too long: " + *value);
    }
  }
  if (!first.problems.empty()) return 0;

  std::string again;
  cadastro::AppendCsvRecord(again, std::vector<std::string>{"Nome", "Emdereco", "Cidade"});
  for (const RowValues& row : first.rows) cadastro::AppendCsvRecord(again, row);
  const Result second = Import(again);
  FUZZ_CHECK(second.problems.empty(), "the written file is refused: line " +
                                          std::to_string(second.problems.front().line) + ": " +
                                          second.problems.front().message);
  FUZZ_CHECK(second.rows == first.rows, "the rows do not come back as they were");
  return 0;
}
