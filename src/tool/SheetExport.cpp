/*
 * Checks and measures the rows of a sheet before an exporter writes it: CheckFitsInSheet compares
 * the count alone, while ColumnWidths has to fetch each row through rowAt.
 */
#include "SheetExport.h"

#include <algorithm>

#include "Exceptions.h"
#include "FieldText.h"

namespace cadastro {
namespace {

constexpr size_t kWidthMargin = 2;
constexpr size_t kMinWidth = 8;

// Characters, or bytes for a text that is not UTF-8.
size_t DisplayLength(const std::string& text) { return IsValidUtf8(text) ? CharacterCount(text) : text.size(); }

}  // namespace

void CheckFitsInSheet(const std::string& path, const SheetRows& rows) {
  if (rows.count <= kSheetMaxRows) return;
  throw EFCreateError("Cannot create file " + path + ": a sheet holds at most " + std::to_string(kSheetMaxRows) +
                      " rows below its header; export " + std::to_string(rows.count) + " clients as CSV instead");
}

std::vector<double> ColumnWidths(const SheetRows& rows) {
  std::vector<size_t> longest(rows.header.size());
  for (size_t c = 0; c < rows.header.size(); ++c) longest[c] = DisplayLength(rows.header[c]);
  for (size_t r = 0; r < rows.count; ++r) {
    const RowValues row = rows.rowAt(r);
    // Null cells are skipped, and so are cells beyond the header's last column, which have no
    // width to widen.
    for (size_t c = 0; c < row.size() && c < longest.size(); ++c)
      if (row[c]) longest[c] = std::max(longest[c], DisplayLength(*row[c]));
  }
  std::vector<double> widths;
  widths.reserve(longest.size());
  // A longest text of 3 gives 3 + 2 = 5, raised to 8; one of 20 gives 22.
  for (const size_t length : longest) widths.push_back(static_cast<double>(std::max(kMinWidth, length + kWidthMargin)));
  return widths;
}

}  // namespace cadastro
