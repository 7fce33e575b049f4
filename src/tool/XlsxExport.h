// XlsxExport: rows as an XLSX workbook written with libxlsxwriter: one sheet,
// "Clientes", whose first row holds the column names in bold on a shaded
// background and stays in view while scrolling, and whose columns are as wide
// as their longest text. Every value is written as text, never as a number or
// a formula, so "007" and "=1+1" come back as typed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Register.h"

namespace cadastro {

// The most data rows a sheet takes below its header row.
constexpr size_t kXlsxMaxRows = 1048575;

// Writes the workbook to `path`, replacing a file of that name only once it
// is complete. `rowAt(i)` gives the i-th of `rowCount` rows.
// THROWS EFCreateError when the workbook cannot be written, with the reason;
// an existing file of that name is then left as it was.
void WriteXlsx(const std::string& path, const std::vector<std::string>& header, size_t rowCount,
               const std::function<RowValues(size_t)>& rowAt);

}  // namespace cadastro
