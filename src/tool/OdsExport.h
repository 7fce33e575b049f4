// OdsExport: rows as an OpenDocument spreadsheet, the file LibreOffice and
// the other office suites open as their own: a zip whose first entry is the
// stored "mimetype", then content.xml with one sheet, "Clientes" (the header
// row in bold and repeated on every printed page, columns as wide as their
// text), and the manifest. Every value is a text cell, so "007" and "=1+1"
// come back as typed; spaces, tabs and line breaks inside a value are kept.
#pragma once

#include <string>

#include "SheetExport.h"

namespace cadastro {

// Writes the spreadsheet to `path`, replacing a file of that name only once
// it is complete. THROWS EFCreateError / EWriteError when the file cannot be
// written (more rows than a sheet takes, say), with the reason; an existing
// file of that name is then left as it was.
void WriteOds(const std::string& path, const SheetRows& rows);

}  // namespace cadastro
