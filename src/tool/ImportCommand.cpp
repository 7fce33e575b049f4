// import: the rows of a file added as new clients, each logged as an insert.
// The file is read twice: once to check all of it, and, only when nothing is
// wrong, once more to add its rows, so that a large file is never held in
// memory as text and as rows at once. On any problem nothing is written and
// the problems are told (the first ImportChecks::kProblemsKept, then how many
// more). The second reading must take the very rows the first did: a file
// edited between the two is refused, never imported in part.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "HeaderNames.h"
#include "ImportChecks.h"
#include "ImportSource.h"
#include "Progress.h"
#include "Register.h"
#include "ToolRegister.h"
#include "RowText.h"
#include "SheetRows.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// Smaller files are read in the blink of an eye: no progress for them.
constexpr size_t kProgressFromBytes = 1u << 20;

// What was skipped, for the summary: "2 duplicates skipped; 3 rows match
// earlier versions of clients", or nothing.
std::string Skipped(const SkippedRows& duplicates, const SkippedRows& earlier) {
  std::string skipped;
  if (duplicates.count > 0)
    skipped = Format(TrPlural("%1 duplicate skipped", "%1 duplicates skipped", duplicates.count), duplicates.count);
  if (earlier.count > 0) {
    const std::string matching = Format(TrPlural("%1 row matches an earlier version of a client",
                                                 "%1 rows match earlier versions of clients", earlier.count),
                                        earlier.count);
    // TRANSLATORS: how many duplicates were skipped, then how many rows match earlier versions.
    skipped = skipped.empty() ? matching : Format(Tr("%1; %2"), skipped, matching);
  }
  return skipped;
}

// "a, b and c", or, when `more` were left out, "a, b, c and 2 more".
std::string ListOf(const std::vector<std::string>& items, size_t more = 0) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i == 0)
      list = items[i];
    else if (i + 1 == items.size() && more == 0)
      list = Format(Tr("%1 and %2"), list, items[i]);
    else
      list += ", " + items[i];
  }
  return more > 0 ? Format(TrPlural("%1 and %2 more", "%1 and %2 more", more), list, more) : list;
}

// "lines 4, 6 and 9", or the first numbers and how many more.
std::string RowNumberList(const ImportSource& source, const SkippedRows& rows) {
  std::vector<std::string> numbers;
  for (size_t number : rows.numbers) numbers.push_back(std::to_string(number));
  return source.RowNumbers(ListOf(numbers, rows.count - rows.numbers.size()), rows.count);
}

// One reading of the whole file through the checks. `onRow` takes each row
// that passed them; `tell`, the notes and cuts. `progress` may be null.
struct Pass {
  size_t rows = 0;
  SkippedRows duplicates;
  SkippedRows earlierVersions;
  size_t problemCount = 0;
  std::vector<ImportProblem> problems;
  RowKeySet::Key digest;
  bool headerMissing = false;

  bool SameRowsAs(const Pass& other) const {
    return rows == other.rows && duplicates.count == other.duplicates.count &&
           earlierVersions.count == other.earlierVersions.count && problemCount == other.problemCount &&
           digest == other.digest;
  }
};

Pass ReadThrough(ImportSource& source, const HeaderNames& names, const ImportRules& rules,
                 const Register& reg, Progress* progress, ImportChecks::RowFn onRow,
                 ImportChecks::TellFn tell) {
  ImportChecks checks(names, rules, source.FullRows(), std::move(onRow), std::move(tell));
  if (!rules.keepDuplicates) {
    const EngineTable& table = reg.Table();
    for (ds_row row = 0; row < table.RowCount(); ++row) {
      if (table.RowStatus(row) & (DS_ROW_DELETED | DS_ROW_REPLACED))
        checks.AddEarlierVersion(reg.Values(row));
      else
        checks.AddCurrentClient(reg.Values(row));
    }
  }
  source.Read(checks, [&](size_t done) {
    if (progress) progress->Update(done);
  });
  checks.Finish();
  return {checks.RowCount(), checks.Duplicates(), checks.EarlierVersions(), checks.ProblemCount(),
          checks.Problems(), checks.Digest(),     checks.HeaderMissing()};
}

// Whether one of the first rows of `source` can be the header. The reading
// stops there.
bool HasHeader(ImportSource& source, const HeaderNames& names) {
  struct Found {};
  class Probe : public ImportRows {
   public:
    explicit Probe(const HeaderNames& names) : names_(names) {}
    bool found = false;
    void TakeRow(size_t number, std::vector<std::string>& cells) override {
      if (number > kHeaderSearchRows) throw Found{};
      if (names_.NamesAHeader(cells)) {
        found = true;
        throw Found{};
      }
    }
    void StopReading(ImportProblem) override {}
    void Note(std::string) override {}

   private:
    const HeaderNames& names_;
  } probe(names);
  try {
    source.Read(probe, nullptr);
  } catch (const Found&) {
    // the reading stopped where the answer was known
  }
  return probe.found;
}

// When the sheet read has no header, the other sheets of its workbook that
// have one: the refusal names them, since the clients are most likely there
// (a workbook whose first sheet is a summary). Empty when none has, or the
// file is no workbook.
std::string OtherSheetsProblem(const ImportOptions& options, const HeaderNames& names, const ImportSource& read) {
  const std::vector<std::string> sheets = read.SheetNames();
  std::vector<std::string> found;
  for (const std::string& sheet : sheets) {
    ImportSourceOptions other = options.source;
    other.sheet = sheet;
    if (HasHeader(*OpenImportSource(options.file, other, names), names)) found.push_back(ShownValue(sheet));
  }
  if (found.empty()) return std::string();
  const std::string chosen = ShownValue(options.source.sheet.empty() ? sheets.front() : options.source.sheet);
  return Format(TrPlural("the sheet %1 has no header (no row within its first 10 names the register's columns "
                         "%2), but the sheet %3 has one: give --sheet %3",
                         "the sheet %1 has no header (no row within its first 10 names the register's columns "
                         "%2), but the sheets %3 have one: give --sheet and the name of one",
                         found.size()),
                chosen, names.ColumnList(), ListOf(found));
}

}  // namespace

int RunImport(const ToolContext& context, const ImportOptions& options) {
  Register reg = OpenRegister(context);
  if (reg.Table().ParamFlag("DISABLE_INSERTS"))
    throw ToolFailure(Format(Tr("%1 does not allow new clients (it was written with inserts disabled): nothing "
                                "imported"),
                             context.fileName));
  const HeaderNames names(reg.Columns(), options.maps);
  ImportRules rules = options.rules;
  rules.headerRow = options.source.headerRow;
  const std::unique_ptr<ImportSource> source = OpenImportSource(options.file, options.source, names);
  const char* const rowMessage = source->RowMessage();
  Progress progress(context.err, context.errIsTerminal && source->Length() >= kProgressFromBytes);
  const auto tell = [&](size_t number, const std::string& message) {
    progress.Clear();
    if (number == 0)
      context.err << Format(Tr("note: %1"), message) << "\n";
    else
      context.err << Format(Tr(rowMessage), number, message) << "\n";
  };

  progress.Begin(Format(Tr("import: checking %1"), options.file), source->Length());
  const Pass checked = ReadThrough(*source, names, rules, reg, &progress, nullptr, tell);
  progress.Clear();
  if (checked.problemCount > 0) {
    std::vector<ImportProblem> problems = checked.problems;
    size_t count = checked.problemCount;
    if (checked.headerMissing && rules.headerRow == 0) {
      if (std::string other = OtherSheetsProblem(options, names, *source); !other.empty()) {
        problems = {{0, std::move(other)}};
        count = 1;
      }
    }
    for (const ImportProblem& problem : problems) {
      if (problem.row > 0)
        context.err << Format(Tr(rowMessage), problem.row, problem.message) << "\n";
      else
        context.err << problem.message << "\n";
    }
    if (const size_t more = count - problems.size(); more > 0)
      context.err << Format(TrPlural("... and %1 more problem", "... and %1 more problems", more), more) << "\n";
    context.err << Format(TrPlural("Nothing imported: %1 problem in %2; %3 is unchanged.",
                                   "Nothing imported: %1 problems in %2; %3 is unchanged.", count),
                          count, options.file, context.fileName)
                << "\n";
    return kExitRefused;
  }
  const std::string skipped = Skipped(checked.duplicates, checked.earlierVersions);
  // Which rows were skipped, after the summary (and a dry run's list).
  const auto tellSkipped = [&] {
    if (checked.duplicates.count > 0)
      context.out << Format(Tr("Skipped as duplicates: %1."), RowNumberList(*source, checked.duplicates)) << "\n";
    if (checked.earlierVersions.count > 0)
      context.out << Format(Tr("Skipped as earlier versions of clients: %1."),
                            RowNumberList(*source, checked.earlierVersions))
                  << "\n";
  };
  if (checked.rows == 0) {
    if (!skipped.empty())
      context.out << Format(Tr("%1 holds no new clients (%2; --keep-duplicates adds them): nothing to import."),
                            options.file, skipped)
                  << "\n";
    else
      context.out << Format(Tr("%1 holds no clients below its header: nothing to import."), options.file) << "\n";
    tellSkipped();
    return kExitDone;
  }

  if (options.dryRun) {
    std::string adding = Format(TrPlural("Would add %1 client from %2 to %3", "Would add %1 clients from %2 to %3",
                                         checked.rows),
                                checked.rows, options.file, context.fileName);
    // TRANSLATORS: the clients that would be added, then what was skipped.
    if (!skipped.empty()) adding = Format(Tr("%1, %2"), adding, skipped);
    context.out << Format(Tr("%1 (nothing is written):"), adding) << "\n";
    // No progress line between the lines of the list.
    const Pass listed = ReadThrough(*source, names, rules, reg, nullptr,
                                    [&](size_t number, RowValues&& row) {
                                      context.out << "  " << Format(Tr(rowMessage), number, RowLine(row)) << "\n";
                                    },
                                    nullptr);
    if (!listed.SameRowsAs(checked))
      throw ToolFailure(Format(Tr("%1 changed while it was being read: the list above is not what it holds now. Run "
                                  "the command again."),
                               options.file));
    tellSkipped();
    return kExitDone;
  }

  progress.Begin(Format(Tr("import: adding the clients of %1"), options.file), source->Length());
  EngineTable& table = reg.Table();
  const Pass adding = ReadThrough(*source, names, rules, reg, &progress,
                                  [&](size_t, RowValues&& row) { table.Insert(row); }, nullptr);
  if (!adding.SameRowsAs(checked)) {
    progress.Clear();
    throw ToolFailure(Format(Tr("Nothing imported: %1 changed while it was being read, after it was checked; %2 is "
                                "unchanged. Run the import again."),
                             options.file, context.fileName));
  }
  progress.Begin(Format(Tr("import: saving %1"), context.fileName), 0);
  const RegisterSaved saved = reg.Save();
  progress.Clear();
  std::string added = Format(TrPlural("Added %1 client from %2 to %3", "Added %1 clients from %2 to %3", checked.rows),
                             checked.rows, options.file, context.fileName);
  // TRANSLATORS: the clients added, then what was skipped.
  if (!skipped.empty()) added = Format(Tr("%1 (%2)"), added, skipped);
  if (saved == RegisterSaved::kMerged) {
    context.out << Format(Tr("%1, together with the changes another program saved there meanwhile."), added)
                << "\n";
  } else {
    const size_t holds = table.ViewCount();
    const std::string now = Format(TrPlural("it holds %1 client now", "it holds %1 clients now", holds), holds);
    // TRANSLATORS: the clients added, then how many the register holds.
    context.out << Format(Tr("%1; %2."), added, now) << "\n";
  }
  tellSkipped();
  return kExitDone;
}

}  // namespace cadastro

namespace cadastro {
namespace {

constexpr const char* kImportHelp = TrLater(
    "Adds each row of a CSV file as a new client, logged as an insert, so the\n"
    "history shows it. The header names the columns Nome, Emdereco and Cidade in\n"
    "any order; case, accents and blanks around a name are ignored, and Endereço\n"
    "or Endereco name Emdereco. The header is the first line within the first 10\n"
    "that names two of them (the lines above it, such as a title, are left out\n"
    "with a note), or the line --header-row gives. A column the register does not\n"
    "have (Telefone, CPF) is left out with a note. The separator (',' ';' or tab)\n"
    "is found from the header. The file may be UTF-8 (with or without a byte-order\n"
    "mark), UTF-16 with a byte-order mark, or Windows-1252 as Excel saves CSV\n"
    "(found by itself, with a note). Quoted values (with separators, doubled quotes\n"
    "and line breaks) are read as RFC 4180 says. Empty rows are skipped, and so is\n"
    "a row equal to a current client or to an earlier row of the file (a\n"
    "duplicate), or to a version of a client changed or deleted since (counted\n"
    "apart), so that an import run twice, or an old list imported again, brings\n"
    "back nothing; the lines skipped are listed after the summary.\n"
    "The whole file is checked first. On any problem nothing is imported: each\n"
    "problem is printed on its own line (line 3: Nome \"Maria Aparecida dos Santos\n"
    "Pereira\" has 34 characters, at most 20; the first 20, then how many more), the\n"
    "exit status is 1 and the register is left exactly as it was. A register that\n"
    "does not exist yet is created with the imported clients only. On a terminal, a\n"
    "large import shows its progress on standard error.\n"
    "An XLSX or ODS file (known by its name's ending) is read from its first sheet,\n"
    "or the one --sheet names: its header is found as a CSV file's, every later\n"
    "row with text is a client, each cell the text the sheet shows (numbers and\n"
    "dates as formatted there), and problems are told by the sheet's row (\"row 3:\n"
    "...\"). A sheet without a header is refused with the sheets that have one.");

}  // namespace

CommandRun DefineImport(CLI::App& command) {
  auto options = std::make_shared<ImportOptions>();
  command.footer(Tr(kImportHelp));
  command.add_option("FILE", options->file, Tr("The file to import: CSV, or XLSX or ODS by its name's ending"))
      ->required()
      ->type_name("");
  command.add_option("--sheet", options->source.sheet,
                     Tr("The sheet of an XLSX or ODS file to read (default: the first; case ignored)"))
      ->type_name("NAME");
  command.add_flag("--dry-run", options->dryRun,
                   Tr("Check the file and list the clients that would be added, writing nothing"));
  command.add_option("--separator", options->source.separator,
                     Tr("The character between values: ',' ';' or tab (default: found from the header)"))
      ->type_name("CHAR");
  command.add_option("--encoding", options->source.encoding,
                     Tr("utf-8, utf-16, windows-1252 or iso-8859-1 (default: from a byte-order mark, "
                     "else UTF-8, or Windows-1252 when the file is not UTF-8)"))
      ->type_name("NAME");
  command.add_option("--map", options->maps,
                     Tr("Take the file's column HEADER for the register's COLUMN, as in "
                     "--map 'Morada=Emdereco' (may be given more than once)"))
      ->type_name("HEADER=COLUMN");
  command.add_option("--header-row", options->source.headerRow,
                     Tr("The row (the line of a CSV file) that names the columns (default: the first of the first "
                        "10 that names two of them)"))
      ->type_name("N")
      ->check(CLI::Range(size_t{1}, kSheetMaxRows).description(""));
  command.add_flag("--strict", options->rules.strict,
                   Tr("Refuse a file with a column the register does not have, instead of leaving it out"));
  command.add_flag("--keep-duplicates", options->rules.keepDuplicates,
                   Tr("Add rows equal to a client (current, changed or deleted since) or to an earlier row too"));
  command.add_flag("--shorten", options->rules.shorten,
                   Tr("Cut a value longer than its column to fit, and list every cut, instead of "
                   "refusing the file"));
  return [options](const ToolContext& context) { return RunImport(context, *options); };
}

}  // namespace cadastro
