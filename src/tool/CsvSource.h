// CsvSource: a CSV file as an import reads it, in the dialects spreadsheets
// save. The encoding is the one a byte-order mark names (UTF-8, UTF-16), the
// one the user gives, or else UTF-8 when the whole file is UTF-8 text and
// Windows-1252 when it is not (told in a note). The separator (",", ";" or a
// tab) is the one with which a line that may be the header names the most
// register columns, or the one the user gives. The file is read as a stream, in pieces,
// so that no more than a few times CsvReader::kMaxRecordBytes of it is held.
#pragma once

#include <memory>
#include <string>

#include "ImportSource.h"

namespace cadastro {

// THROWS EFOpenError when the file cannot be opened or read, UsageError for a
// separator or an encoding the tool does not know.
std::unique_ptr<ImportSource> OpenCsvSource(const std::string& fileName,
                                            const ImportSourceOptions& options,
                                            const HeaderNames& names);

}  // namespace cadastro
