// ImportSource: a file an import reads, of any kind the tool reads (CSV
// text, or a sheet of an XLSX or ODS workbook). The import reads it
// twice, once to check it whole and, only when nothing is wrong, once more to
// add its clients, so that no file is held in memory as text and as rows at
// once: Read() starts from the beginning each time and gives the same rows.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImportRows.h"

namespace cadastro {

class HeaderNames;

class ImportSource {
 public:
  virtual ~ImportSource() = default;

  // The message that tells something at a row (%1 its number, %2 what):
  // "line %1: %2" for CSV text, "row %1: %2" for a sheet; marked for the
  // catalogue with TrLater where it is written.
  virtual const char* RowMessage() const = 0;
  // Rows named by their numbers, `numbers` being one or a list of `count`
  // ("4", "4, 6 and 9"): "line 4", "lines 4, 6 and 9" for CSV text, "row
  // 4", "rows 4, 6 and 9" for a sheet.
  virtual std::string RowNumbers(const std::string& numbers, size_t count) const = 0;

  // Whether every row holds a cell for each column of the header, as CSV
  // text does; a sheet leaves a row's empty cells at its end out.
  virtual bool FullRows() const = 0;

  // The names of the workbook's sheets, in tab order, once a Read got as far
  // as its list of sheets; none for CSV text.
  virtual std::vector<std::string> SheetNames() const { return {}; }

  // How much there is to read, in the units Read's progress counts (bytes
  // of the file).
  virtual size_t Length() const = 0;

  // Reads the whole file from its beginning, handing every row to `rows`,
  // and tells `progress` (when given) now and then how far it got. A problem
  // of the file is handed to `rows` too; this throws only when the file
  // cannot be read at all (EFOpenError, with the reason).
  using ProgressFn = std::function<void(size_t done)>;
  virtual void Read(ImportRows& rows, const ProgressFn& progress) = 0;
};

// What the user told about the file (all may be empty: found from the file).
struct ImportSourceOptions {
  std::string separator;  // one character, or "tab"
  std::string encoding;   // utf-8, utf-16, utf-16le, utf-16be, windows-1252, iso-8859-1
  std::string sheet;      // a workbook's sheet, by name; empty: the first
  size_t headerRow = 0;   // the row the header is on, by its number; 0: looked for
};

// The source for `fileName`, chosen by its name and its first bytes. `names`
// tells which header texts name a register's column (the CSV reader finds
// its separator with it).
// THROWS EFOpenError when the file cannot be opened, UsageError for options
// that make no sense for it.
std::unique_ptr<ImportSource> OpenImportSource(const std::string& fileName,
                                               const ImportSourceOptions& options,
                                               const HeaderNames& names);

}  // namespace cadastro
