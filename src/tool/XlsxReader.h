// XlsxReader: one sheet of an XLSX workbook (Excel's, LibreOffice's,
// openpyxl's, our own export's) read as rows of the texts its cells show.
// The workbook's parts are found as Excel finds them: the workbook through
// the package's relationships, its sheets in tab order, the shared strings
// and the styles through the workbook's relationships. A cell's text is its
// string (shared or inline, rich text joined, phonetic hints left out), or
// its number shown by the cell's number format (see NumberFormat), or
// TRUE/FALSE, or its error code. A merged area's text is in its first cell;
// the cells it covers are empty, as in the sheet's own CSV export.
#pragma once

#include <string>
#include <string_view>

#include "NumberFormat.h"
#include "SheetRows.h"

namespace cadastro {

// Hands each row of the chosen sheet of the workbook held in `bytes` to
// `onRow`, in order, and tells `onNote` (when given) of each number in a date
// format that is no date and is shown as the number. `fileName` names the
// file in messages.
// THROWS ToolFailure when the file is no workbook or a damaged one (with the
// part and line), too large to unpack (see ZipReader), or has no sheet of
// that name (the message lists its sheets); whatever `onRow` throws.
void ReadXlsxSheet(std::string_view bytes, const std::string& fileName, const SheetChoice& choice,
                   const ShownConventions& conventions, const SheetRowFn& onRow,
                   const SheetProgressFn& onProgress = nullptr, const SheetNoteFn& onNote = nullptr);

}  // namespace cadastro
