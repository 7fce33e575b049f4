// import: the lines of a CSV file, or the rows of a sheet of an XLSX or ODS
// file, added as new clients, each logged as an insert. The file is read twice: once to check all of it, and, only when
// nothing is wrong, once more to add its rows, so that a large file is never
// held twice in memory as text and as rows. On any problem nothing is
// written and every problem is told.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Commands.h"
#include "CsvImport.h"
#include "CsvReader.h"
#include "DataFile.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "NumberFormat.h"
#include "OdsReader.h"
#include "Progress.h"
#include "Register.h"
#include "RowText.h"
#include "ToolErrors.h"
#include "XlsxReader.h"

namespace cadastro {
namespace {

// Smaller files are read in the blink of an eye: no progress for them.
constexpr size_t kProgressFromBytes = 1u << 20;

std::vector<uint8_t> ReadCsvFile(const std::string& name) {
  std::optional<std::vector<uint8_t>> content = ReadDataFile(FileSystem::Posix(), name);
  if (!content) throw EFOpenError("Cannot open file " + name + ": no such file");
  return std::move(*content);
}

enum class SourceKind { kCsv, kXlsx, kOds };

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

SourceKind KindOfFile(const std::string& name) {
  if (EndsWithIgnoringCase(name, ".xlsx") || EndsWithIgnoringCase(name, ".xlsm")) return SourceKind::kXlsx;
  if (EndsWithIgnoringCase(name, ".ods")) return SourceKind::kOds;
  return SourceKind::kCsv;
}

struct Source {
  std::string_view bytes;
  std::string name;
  SourceKind kind;
  SheetChoice sheet;
};

// Reads the whole file through the checks; `onRow` takes each row that
// passed them. `progress` may be null.
CsvImport ReadThrough(const Source& source, Register& reg, Progress* progress,
                      const CsvImport::RowFn& onRow) {
  const EngineTable& table = reg.Table();
  CsvImport import(reg.Columns(), [&](const std::string& name) { return table.FindColumn(name); },
                   onRow);
  const auto take = [&](size_t line, const std::vector<std::string>& values) { import.Take(line, values); };
  // A sheet's row ends at its last text: the empty cells up to the header's
  // width are put back.
  size_t headerWidth = 0;
  std::vector<std::string> padded;
  const auto takeSheetRow = [&](size_t row, const std::vector<std::string>& cells) {
    if (headerWidth == 0) headerWidth = cells.size();
    if (cells.size() >= headerWidth) return import.Take(row, cells);
    padded = cells;
    padded.resize(headerWidth);
    import.Take(row, padded);
  };
  if (source.kind == SourceKind::kXlsx) {
    ReadXlsxSheet(source.bytes, source.name, source.sheet, ShownConventionsFromEnvironment(), takeSheetRow);
  } else if (source.kind == SourceKind::kOds) {
    ReadOdsSheet(source.bytes, source.name, source.sheet, takeSheetRow);
  } else {
    std::optional<CsvProblem> problem = CsvReader::Read(source.bytes, take, [&](size_t bytes) {
      if (progress) progress->Update(bytes);
    });
    if (problem) import.AddProblem(*problem);
  }
  import.Finish();
  return import;
}

}  // namespace

int RunImport(const ToolContext& context, const ImportOptions& options) {
  if (KindOfFile(options.csvFile) == SourceKind::kCsv && !options.sheet.empty())
    throw UsageError("--sheet applies to XLSX and ODS files only");
  Register reg = Register::Open(context.fileName);
  if (reg.Table().ParamFlag("DISABLE_INSERTS"))
    throw ToolFailure(context.fileName + " does not allow new clients (it was written with inserts "
                      "disabled): nothing imported");
  const std::vector<uint8_t> content = ReadCsvFile(options.csvFile);
  const Source source{std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
                      options.csvFile, KindOfFile(options.csvFile), SheetChoice{options.sheet}};
  // A sheet's progress has no measure: its rows come out of a zip.
  const size_t measure = source.kind == SourceKind::kCsv ? source.bytes.size() : 0;
  const char* const place = source.kind == SourceKind::kCsv ? "line " : "row ";
  Progress progress(context.err, context.errIsTerminal && source.bytes.size() >= kProgressFromBytes);

  progress.Begin("import: checking " + options.csvFile, measure);
  const CsvImport checked = ReadThrough(source, reg, &progress, nullptr);
  progress.Clear();
  if (!checked.Problems().empty()) {
    for (const CsvProblem& problem : checked.Problems())
      context.err << place << problem.line << ": " << problem.message << "\n";
    const size_t count = checked.Problems().size();
    context.err << "Nothing imported: " << count << (count == 1 ? " problem" : " problems") << " in "
                << options.csvFile << "; " << context.fileName << " is unchanged.\n";
    return kExitRefused;
  }
  const size_t adding = checked.RowCount();
  if (adding == 0) {
    context.out << options.csvFile << " holds no clients below its header: nothing to import.\n";
    return kExitDone;
  }

  if (options.dryRun) {
    context.out << "Would add " << Clients(adding) << " from " << options.csvFile << " to "
                << context.fileName << " (nothing is written):\n";
    // No progress line between the lines of the list.
    ReadThrough(source, reg, nullptr, [&](size_t line, RowValues&& row) {
      context.out << "  " << place << line << ": " << RowLine(row) << "\n";
    });
    return kExitDone;
  }

  progress.Begin("import: adding the clients of " + options.csvFile, measure);
  EngineTable& table = reg.Table();
  ReadThrough(source, reg, &progress, [&](size_t, RowValues&& row) { table.Insert(row); });
  progress.Begin("import: saving " + context.fileName, 0);
  const RegisterSaved saved = reg.Save();
  progress.Clear();
  context.out << "Added " << Clients(adding) << " from " << options.csvFile << " to "
              << context.fileName;
  if (saved == RegisterSaved::kMerged)
    context.out << ", together with the changes another program saved there meanwhile.\n";
  else
    context.out << "; it holds " << Clients(table.ViewCount()) << " now.\n";
  return kExitDone;
}

}  // namespace cadastro
