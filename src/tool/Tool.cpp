// The command line, read with CLI11. The help texts are the tool's reference
// (its manual page follows them): each says what the command does, what it
// prints and what it changes. The commands themselves are the table
// kToolCommands; each defines its own options.
#include "Tool.h"

#include <CLI/CLI.hpp>

#include <new>

#include "Commands.h"
#include "Exceptions.h"
#include "HelpLanguage.h"
#include "PassedOnMessages.h"
#include "ToolErrors.h"
#include "Translate.h"

#ifndef CADASTRO_VERSION
#define CADASTRO_VERSION "0"
#endif

namespace cadastro {
namespace {

constexpr const char kName[] = "cadastro-tool";

// Every command, in the order the help lists them.
const ToolCommand kToolCommands[] = {
    {"export", TrLater("Write the current clients as CSV, XLSX or ODS"), DefineExport},
    {"import", TrLater("Add the clients of a CSV, XLSX or ODS file"), DefineImport},
    {"history", TrLater("Show every version of clients, from the change log"), DefineHistory},
    {"check", TrLater("Read the register as the window would and tell what it holds"), DefineCheck},
    {"erase", TrLater("Erase a client's data for good, on request"), DefineErase},
    {"init", TrLater("Create the register on a server (--server)"), DefineInit},
    {"push", TrLater("Put a data file's register, or a desk's unsent changes, on a server"), DefinePush},
    {"pull", TrLater("Write the register on a server as a data file"), DefinePull},
    {"send", TrLater("Send the changes this desk kept while the server was away"), DefineSend},
};

constexpr const char* kDescription = TrLater(
    "Reads and writes the client register of Cadastro from the command line: exports\n"
    "the clients as CSV, XLSX or ODS, imports clients from those, shows every\n"
    "version of a client from the change log, checks the data file, and erases a\n"
    "client's data on request. It works on cadastro.xml in the current folder (or\n"
    "the file given with --file) through the same table engine as the Cadastro\n"
    "window, and saves it the same way: a new file is written beside it and renamed\n"
    "over it, so a failure leaves the previous file whole.");

constexpr const char* kFooter = TrLater(
    "Exit status:\n"
    "  0  done\n"
    "  1  refused or failed; the message on standard error says why, and the\n"
    "     register is left as it was\n"
    "  2  wrong usage (an unknown command or option, a missing argument)\n"
    "\n"
    "Run 'cadastro-tool COMMAND --help' for the options of a command.");

// "export, import, history and check".
std::string CommandList() {
  std::string list = kToolCommands[0].name;
  const size_t count = std::size(kToolCommands);
  for (size_t i = 1; i + 1 < count; ++i) list += std::string(", ") + kToolCommands[i].name;
  // TRANSLATORS: the end of a list: "export, import, history and check".
  return count > 1 ? Format(Tr("%1 and %2"), list, kToolCommands[count - 1].name) : list;
}

constexpr const char* kHowToUseIt = TrLater("Run 'cadastro-tool --help' for how to use it.");

}  // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal) {
  CLI::App app(Tr(kDescription), kName);
  app.footer(Tr(kFooter));
  app.set_version_flag("--version", std::string(kName) + " " + CADASTRO_VERSION,
                       Tr("Print the version and exit"));
  app.require_subcommand(1);
  // Options of the program may follow the command's name too.
  app.fallthrough();
  std::string fileName = "cadastro.xml";
  app.add_option("--file", fileName, Tr("The register's data file (default: cadastro.xml in the current folder)"))
      ->type_name("FILE");
  std::string server;
  app.add_option("--server", server,
                 Tr("Work on the register on this PostgreSQL server (a libpq connection string, "
                    "such as service=escritorio; passwords from ~/.pgpass or the service file)"))
      ->type_name("CONNINFO");

  std::vector<std::pair<CLI::App*, CommandRun>> commands;
  for (const ToolCommand& command : kToolCommands) {
    CLI::App* sub = app.add_subcommand(command.name, Tr(command.summary));
    commands.emplace_back(sub, command.define(*sub));
  }

  TranslateHelp(app);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    // A word that is no command is otherwise reported as a missing one.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty() && left.front().rfind('-', 0) != 0)
      err << kName << ": " << Format(Tr("%1 is not a command; the commands are %2"), left.front(), CommandList())
          << "\n";
    else
      err << kName << ": " << PassedOnUsageMessage(e.what()) << "\n";
    err << Tr(kHowToUseIt) << "\n";
    return kExitUsage;
  }

  const ToolContext context{server.empty() ? fileName : std::string(Tr("the server's register")), server, out,
                            err, errIsTerminal};
  try {
    for (const auto& [sub, run] : commands) {
      if (!sub->parsed()) continue;
      return run(context);
    }
    return kExitUsage;  // NEVER: a command is required
  } catch (const UsageError& e) {
    err << kName << ": " << e.what() << "\n" << Tr(kHowToUseIt) << "\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    err << kName << ": " << Tr("Out of memory") << "\n";
  } catch (const ToolFailure& e) {
    err << kName << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    // The data layer's errors (file, engine, packet): the message is the one
    // the window would show, in the tool's language.
    err << kName << ": " << PassedOnDataMessage(e.what()) << "\n";
  }
  return kExitRefused;
}

}  // namespace cadastro
