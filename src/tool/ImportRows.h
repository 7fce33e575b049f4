// ImportRows: the seam between the readers of the files an import takes (CSV
// text, a workbook's sheet) and the import's checks. A reader hands over the
// file's rows in order, each with the number a person looking at the file
// gives it (the line a CSV record starts on, a sheet's row number) and its
// cells as UTF-8 text. One of the first rows is the header, every later one
// a client. The checks (ImportChecks) are the same for every reader: finding
// and matching the header, the values' checks, the duplicate rule and the
// messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cadastro {

// A problem of the file, at the row it was found in.
struct ImportProblem {
  size_t row;  // 1-based, as the file shows it; 0 for the file as a whole
  std::string message;
};

class ImportRows {
 public:
  virtual ~ImportRows() = default;

  // The next row. Numbers increase from row to row. Empty rows may be handed
  // over or left out: the checks skip them either way. The cells may be
  // moved from.
  virtual void TakeRow(size_t number, std::vector<std::string>& cells) = 0;

  // The reading cannot go on (broken quoting, a part of the file that cannot
  // be read): the file is refused with this problem, after those found in
  // the rows handed over before it.
  virtual void StopReading(ImportProblem problem) = 0;

  // A remark about how the file was read ("read as Windows-1252"), told
  // once before the problems or the summary. Never a refusal by itself.
  virtual void Note(std::string note) = 0;
};

}  // namespace cadastro
