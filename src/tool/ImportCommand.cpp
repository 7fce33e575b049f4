// import: the lines of a CSV file added as new clients, each logged as an
// insert. The file is read twice: once to check all of it, and, only when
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
#include "Progress.h"
#include "Register.h"
#include "RowText.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// Smaller files are read in the blink of an eye: no progress for them.
constexpr size_t kProgressFromBytes = 1u << 20;

std::vector<uint8_t> ReadCsvFile(const std::string& name) {
  std::optional<std::vector<uint8_t>> content = ReadDataFile(FileSystem::Posix(), name);
  if (!content) throw EFOpenError("Cannot open file " + name + ": no such file");
  return std::move(*content);
}

// Reads the whole file through the checks; `onRow` takes each row that
// passed them. `progress` may be null.
CsvImport ReadThrough(std::string_view text, Register& reg, Progress* progress,
                      const CsvImport::RowFn& onRow) {
  const EngineTable& table = reg.Table();
  CsvImport import(reg.Columns(), [&](const std::string& name) { return table.FindColumn(name); },
                   onRow);
  std::optional<CsvProblem> problem = CsvReader::Read(
      text, [&](size_t line, const std::vector<std::string>& values) { import.Take(line, values); },
      [&](size_t bytes) {
        if (progress) progress->Update(bytes);
      });
  if (problem) import.AddProblem(*problem);
  import.Finish();
  return import;
}

}  // namespace

int RunImport(const ToolContext& context, const ImportOptions& options) {
  Register reg = Register::Open(context.fileName);
  if (reg.Table().ParamFlag("DISABLE_INSERTS"))
    throw ToolFailure(context.fileName + " does not allow new clients (it was written with inserts "
                      "disabled): nothing imported");
  const std::vector<uint8_t> content = ReadCsvFile(options.csvFile);
  const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  Progress progress(context.err, context.errIsTerminal && text.size() >= kProgressFromBytes);

  progress.Begin("import: checking " + options.csvFile, text.size());
  const CsvImport checked = ReadThrough(text, reg, &progress, nullptr);
  progress.Clear();
  if (!checked.Problems().empty()) {
    for (const CsvProblem& problem : checked.Problems())
      context.err << Format(Tr("line %1: %2"), problem.line, problem.message) << "\n";
    const size_t count = checked.Problems().size();
    context.err << Format(TrPlural("Nothing imported: %1 problem in %2; %3 is unchanged.",
                                   "Nothing imported: %1 problems in %2; %3 is unchanged.", count),
                          count, options.csvFile, context.fileName)
                << "\n";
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
    ReadThrough(text, reg, nullptr, [&](size_t line, RowValues&& row) {
      context.out << "  line " << line << ": " << RowLine(row) << "\n";
    });
    return kExitDone;
  }

  progress.Begin("import: adding the clients of " + options.csvFile, text.size());
  EngineTable& table = reg.Table();
  ReadThrough(text, reg, &progress, [&](size_t, RowValues&& row) { table.Insert(row); });
  progress.Begin("import: saving " + context.fileName, 0);
  const RegisterSaved saved = reg.Save();
  progress.Clear();
  const std::string added = Format(TrPlural("Added %1 client from %2 to %3", "Added %1 clients from %2 to %3", adding),
                                   adding, options.csvFile, context.fileName);
  if (saved == RegisterSaved::kMerged) {
    context.out << Format(Tr("%1, together with the changes another program saved there meanwhile."), added)
                << "\n";
  } else {
    const size_t holds = table.ViewCount();
    const std::string now = Format(TrPlural("it holds %1 client now", "it holds %1 clients now", holds), holds);
    // TRANSLATORS: the clients added, then how many the register holds.
    context.out << Format(Tr("%1; %2."), added, now) << "\n";
  }
  return kExitDone;
}

}  // namespace cadastro
