/*
 * Picks the reader for an import's file by the ending of its name. OpenImportSource goes through
 * kSourceKinds in order and calls the function of the first ending that fits; a name that fits
 * none is opened as CSV text.
 */
#include "ImportSource.h"

#include "CsvSource.h"
#include "SheetSource.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// Only the letters A to Z of `text` are folded, so `ending` has to be in lower case: "LIST.XLSX"
// fits ".xlsx", but an ending written ".XLSX" would fit no name.
bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

using OpenFn = std::unique_ptr<ImportSource> (*)(const std::string&, const ImportSourceOptions&,
                                                 const HeaderNames&);

// The kinds of file read by their name's ending (lower case); any other file
// is read as CSV text.
struct SourceKind {
  const char* ending;
  OpenFn open;
};
std::unique_ptr<ImportSource> OpenCsv(const std::string& name, const ImportSourceOptions& options,
                                      const HeaderNames& names) {
  // Refused rather than ignored, so the user learns that the option had no effect. Files of
  // unknown ending come here too.
  if (!options.sheet.empty()) throw UsageError(Format(Tr("%1 applies to XLSX and ODS files only"), "--sheet"));
  return OpenCsvSource(name, options, names);
}
std::unique_ptr<ImportSource> OpenXlsx(const std::string& name, const ImportSourceOptions& options,
                                       const HeaderNames&) {
  return OpenSheetSource(name, SheetFileKind::kXlsx, options);
}
std::unique_ptr<ImportSource> OpenOds(const std::string& name, const ImportSourceOptions& options,
                                      const HeaderNames&) {
  return OpenSheetSource(name, SheetFileKind::kOds, options);
}

// A new kind of workbook needs a line here and an OpenFn of its own.
const SourceKind kSourceKinds[] = {
    {".csv", OpenCsv},
    {".xlsx", OpenXlsx},
    {".xlsm", OpenXlsx},
    {".ods", OpenOds},
};

}  // namespace

std::unique_ptr<ImportSource> OpenImportSource(const std::string& fileName, const ImportSourceOptions& options,
                                               const HeaderNames& names) {
  for (const SourceKind& kind : kSourceKinds)
    if (EndsWithIgnoringCase(fileName, kind.ending)) return kind.open(fileName, options, names);
  return OpenCsv(fileName, options, names);
}

}  // namespace cadastro
