// OdsReader: one sheet (table) of an OpenDocument spreadsheet read as rows of
// the texts its cells show: each cell's paragraphs (text:p) joined by line
// breaks, with their spaces (text:s), tabs and line breaks, and without the
// cell's comments. That text is what LibreOffice shows, numbers and dates
// formatted as the sheet formats them. Repeated rows and cells count as many
// as they stand for; a merged area's text is in its first cell, the cells it
// covers are empty.
#pragma once

#include <string>
#include <string_view>

#include "SheetRows.h"

namespace cadastro {

// Hands each row of the chosen sheet of the spreadsheet held in `bytes` to
// `onRow`, in order. `fileName` names the file in messages.
// THROWS ToolFailure when the file is no spreadsheet or a damaged one (with
// the part and line), too large to unpack (see ZipReader), repeats more rows
// or cells than a sheet holds, or has no sheet of that name (the message
// lists its sheets); whatever `onRow` throws.
void ReadOdsSheet(std::string_view bytes, const std::string& fileName, const SheetChoice& choice,
                  const SheetRowFn& onRow, const SheetProgressFn& onProgress = nullptr);

}  // namespace cadastro
