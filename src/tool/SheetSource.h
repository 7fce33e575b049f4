// SheetSource: a sheet of an XLSX or ODS file as an import reads it. The file
// is held in memory as it is on disk (its zip is compressed); each reading
// unpacks the sheet again, piece by piece (see XlsxReader, OdsReader). A
// file that cannot be read as a workbook stops the reading with the reason.
#pragma once

#include <memory>
#include <string>

#include "ImportSource.h"

namespace cadastro {

enum class SheetFileKind { kXlsx, kOds };

// THROWS EFOpenError when the file cannot be opened or read.
std::unique_ptr<ImportSource> OpenSheetSource(const std::string& fileName, SheetFileKind kind,
                                              const ImportSourceOptions& options);

}  // namespace cadastro
