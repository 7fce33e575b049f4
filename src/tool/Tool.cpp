// The command line, read with CLI11. The help texts are the tool's reference
// (its manual page is made from them): each says what the command does, what
// it prints and what it changes.
#include "Tool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <new>

#include "Commands.h"
#include "Exceptions.h"
#include "ToolErrors.h"

#ifndef CADASTRO_VERSION
#define CADASTRO_VERSION "0"
#endif

namespace cadastro {
namespace {

constexpr const char kName[] = "cadastro-tool";

constexpr const char kDescription[] =
    "Reads and writes the client register of Cadastro from the command line: exports\n"
    "the clients as CSV, XLSX or ODS, imports clients from them, shows every\n"
    "version of a client from the change log, and checks the data file. It works on\n"
    "cadastro.xml in the current folder (or the file given with --file) through the same table\n"
    "engine as the Cadastro window, and saves it the same way: a new file is written\n"
    "beside it and renamed over it, so a failure leaves the previous file whole.";

constexpr const char kFooter[] =
    "Exit status:\n"
    "  0  done\n"
    "  1  refused or failed; the message on standard error says why, and the\n"
    "     register is left as it was\n"
    "  2  wrong usage (an unknown command or option, a missing argument)\n"
    "\n"
    "Run 'cadastro-tool COMMAND --help' for the options of a command.";

constexpr const char kExportHelp[] =
    "Writes the current clients (every row the window shows when its search box is\n"
    "empty) in stored order, or ordered by a column as a click on its title orders\n"
    "them. CSV follows RFC 4180: UTF-8 after a byte-order mark, lines ended by CRLF,\n"
    "the header Nome,Emdereco,Cidade, a value quoted when it holds a comma, a quote\n"
    "or a line break. An empty value is a client's empty cell. XLSX is a workbook\n"
    "with one sheet, the header row in bold, columns as wide as their text. Without\n"
    "-o, CSV goes to standard output; with -o, the file is written whole or not at\n"
    "all, and one line says how many clients it holds. The register is not changed.\n"
    "ODS is an OpenDocument spreadsheet of the same form, as LibreOffice opens it.";

constexpr const char kImportHelp[] =
    "Adds each line of a CSV file as a new client, logged as an insert, so the\n"
    "history shows it. The first line names the columns Nome, Emdereco and Cidade\n"
    "in any order (case ignored); a byte-order mark, CRLF or LF line ends and quoted\n"
    "values (with commas, doubled quotes and line breaks) are read as RFC 4180 says.\n"
    "The whole file is checked first: the header, valid UTF-8 text, and every value\n"
    "within its column's 20 characters. On any problem nothing is imported: each\n"
    "problem is printed on its own line (\"line 3: Nome has 34 characters, at most\n"
    "20\"), the exit status is 1 and the register is left exactly as it was. A\n"
    "register that does not exist yet is created with the imported clients only.\n"
    "On a terminal, a large import shows its progress on standard error.\n"
    "An XLSX or ODS file (known by its name's ending) is read from its first sheet,\n"
    "or the one --sheet names: the first row with text is the header, every later\n"
    "row with text a client, each cell the text the sheet shows (numbers and dates\n"
    "as formatted there), and problems are told by the sheet's row number.";

constexpr const char kHistoryHelp[] =
    "Prints, for each client whose name begins with NAME (case and accents ignored,\n"
    "as in the window's search box), every version in the change log, oldest first:\n"
    "its place in the log (#1 is the first entry; - marks a row stored before the\n"
    "log began), its kind (added, changed, deleted) and its values. A client is\n"
    "found by any name it ever had, deleted clients included. Without NAME, every\n"
    "client. The register is not changed.";

constexpr const char kCheckHelp[] =
    "Reads the data file exactly as the window reads it when it starts, and prints\n"
    "what it holds: the clients, the stored rows (current, replaced by a later\n"
    "version, deleted) and the change log's entries by kind. On a file the window\n"
    "would refuse, prints the window's message and ends with status 1. A missing\n"
    "or empty file, from which the window would start with its sample clients,\n"
    "also ends with status 1. The register is not changed.";

}  // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal) {
  CLI::App app(kDescription, kName);
  app.footer(kFooter);
  app.set_version_flag("--version", std::string(kName) + " " + CADASTRO_VERSION,
                       "Print the version and exit");
  app.require_subcommand(1);
  // Options of the program may follow the command's name too.
  app.fallthrough();
  std::string fileName = "cadastro.xml";
  app.add_option("--file", fileName, "The register's data file (default: cadastro.xml in the current folder)")
      ->type_name("FILE");

  ExportOptions exportOptions;
  CLI::App* exportCommand = app.add_subcommand("export", "Write the current clients as CSV, XLSX or ODS");
  exportCommand->footer(kExportHelp);
  exportCommand->add_option("--format", exportOptions.format,
                            "csv, xlsx or ods (default: from FILE's ending, .xlsx or .ods; csv otherwise)")
      ->check(CLI::IsMember({"csv", "xlsx", "ods"}, CLI::ignore_case).description(""))
      ->type_name("csv|xlsx|ods");
  exportCommand->add_option("-o,--output", exportOptions.output,
                            "Write to FILE instead of standard output (required for xlsx and ods)")
      ->type_name("FILE");
  exportCommand->add_option("--order", exportOptions.order,
                            "Order by that column, as the window does: Nome or Cidade (or any "
                            "column of the register; case ignored)")
      ->type_name("COLUMN");
  exportCommand->add_flag("--no-bom", exportOptions.noByteOrderMark,
                          "Leave out the CSV's byte-order mark (for programs that do not expect one)");

  ImportOptions importOptions;
  CLI::App* importCommand = app.add_subcommand("import", "Add the clients of a CSV, XLSX or ODS file");
  importCommand->footer(kImportHelp);
  importCommand->add_option("FILE", importOptions.csvFile,
                            "The file to import: CSV, or XLSX or ODS by its name's ending")
      ->required()
      ->type_name("");
  importCommand->add_option("--sheet", importOptions.sheet,
                            "The sheet of an XLSX or ODS file to read (default: the first; case ignored)")
      ->type_name("NAME");
  importCommand->add_flag("--dry-run", importOptions.dryRun,
                          "Check the file and list the clients that would be added, writing nothing");

  HistoryOptions historyOptions;
  CLI::App* historyCommand =
      app.add_subcommand("history", "Show every version of clients, from the change log");
  historyCommand->footer(kHistoryHelp);
  historyCommand->add_option("NAME", historyOptions.name,
                             "The beginning of the names to show (default: every client)")
      ->type_name("");

  CLI::App* checkCommand =
      app.add_subcommand("check", "Read the register as the window would and tell what it holds");
  checkCommand->footer(kCheckHelp);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    // A word that is no command is otherwise reported as a missing one.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty() && left.front().rfind('-', 0) != 0)
      err << kName << ": " << left.front() << " is not a command; the commands are export, import, "
          << "history and check\n";
    else
      err << kName << ": " << e.what() << "\n";
    err << "Run '" << kName << " --help' for how to use it.\n";
    return kExitUsage;
  }

  if (exportOptions.format.size()) {
    std::transform(exportOptions.format.begin(), exportOptions.format.end(),
                   exportOptions.format.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  const ToolContext context{fileName, out, err, errIsTerminal};
  try {
    if (exportCommand->parsed()) return RunExport(context, exportOptions);
    if (importCommand->parsed()) return RunImport(context, importOptions);
    if (historyCommand->parsed()) return RunHistory(context, historyOptions);
    return RunCheck(context);
  } catch (const UsageError& e) {
    err << kName << ": " << e.what() << "\n"
        << "Run '" << kName << " --help' for how to use it.\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    err << kName << ": Out of memory\n";
  } catch (const std::exception& e) {
    // ToolFailure and the data layer's errors (file, engine, packet): the
    // message is the one the window would show.
    err << kName << ": " << e.what() << "\n";
  }
  return kExitRefused;
}

}  // namespace cadastro
