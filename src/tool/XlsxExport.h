// XlsxExport: rows as an XLSX workbook written with libxlsxwriter: one sheet,
// "Clientes", whose first row holds the column names in bold on a shaded
// background and stays in view while scrolling, and whose columns are as wide
// as their longest text. Every value is written as text, never as a number or
// a formula, so "007" and "=1+1" come back as typed.
#pragma once

#include <string>

#include "SheetExport.h"

namespace cadastro {

// Writes the workbook to `path`, replacing a file of that name only once it
// is complete. THROWS EFCreateError when the workbook cannot be written
// (more rows than a sheet takes, say), with the reason; an existing file of
// that name is then left as it was.
void WriteXlsx(const std::string& path, const SheetRows& rows);

}  // namespace cadastro
