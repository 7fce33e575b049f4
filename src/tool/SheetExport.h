// What the two sheet exporters (XlsxExport, OdsExport) share: the rows they
// are handed, the most rows a sheet takes, and the columns' widths, which
// both make as wide as their longest text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Register.h"

namespace cadastro {

// The rows an exporter writes below the header: `count` of them, the i-th
// given by rowAt(i).
struct SheetRows {
  std::vector<std::string> header;
  size_t count = 0;
  std::function<RowValues(size_t)> rowAt;
};

// The most data rows a sheet takes below its header row, in both formats.
constexpr size_t kSheetMaxRows = 1048575;

// THROWS EFCreateError for the file `path` when the rows do not fit in one
// sheet, saying how many there are and that CSV takes them.
void CheckFitsInSheet(const std::string& path, const SheetRows& rows);

// Each column's width, in the widths of a character of the sheet's default
// font: room for its longest text (the header's included) and a margin,
// never narrower than a default column. Reads every row once.
std::vector<double> ColumnWidths(const SheetRows& rows);

}  // namespace cadastro
