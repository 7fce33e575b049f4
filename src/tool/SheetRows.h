// SheetRows: what the readers of XLSX and ODS workbooks hand on: the rows of
// one sheet, each with its number as the spreadsheet program shows it (the
// first row is 1) and the text of its cells from column A on, as the cells
// show it. Rows without any text are left out; so are the empty cells after
// a row's last text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cadastro {

// The cells may be moved from.
using SheetRowFn = std::function<void(size_t row, std::vector<std::string>& cells)>;

// Told what the user should know of how a cell was read, though nothing is
// wrong ("row 5: cell B5 ... imported as that number").
using SheetNoteFn = std::function<void(std::string note)>;

// Told now and then how many bytes of the file (compressed, as on disk) the
// reading has got through, for a progress display.
using SheetProgressFn = std::function<void(size_t fileBytesRead)>;

// The largest sheet the spreadsheet programs make; a reference beyond it is
// a damaged file's, and repeats beyond it are refused rather than expanded.
constexpr size_t kSheetMaxRows = 1048576;
constexpr size_t kSheetMaxColumns = 16384;
// Cells repeated by one ODS element are expanded only up to this many in a
// whole sheet, so that a few bytes cannot stand for billions of cells.
constexpr size_t kSheetMaxRepeatedCells = size_t{1} << 24;

// Which sheet to read: the first when `name` is empty.
struct SheetChoice {
  std::string name;
  // When given, set to the names of the workbook's sheets in tab order.
  std::vector<std::string>* names = nullptr;
};

}  // namespace cadastro
