// The tool's commands, as one table (kToolCommands in Tool.cpp): each has a
// name, a one-line summary and a function that adds its options and help to
// the command line and returns what runs it. A run does its work on the
// register and returns the exit status; failures are thrown (see
// ToolErrors.h) and turned into a message and a status by RunTool. A new
// command is a file of its own with its Define function, and one line of the
// table.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ImportChecks.h"
#include "ImportSource.h"

namespace CLI {
class App;
}

namespace cadastro {

// What every command is given: the register's file name and where to write.
struct ToolContext {
  std::string fileName;
  std::string server;  // a libpq connection string (--server); empty: the data file
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal;  // progress is drawn only on a terminal
};

// What runs a command with its options as parsed.
using CommandRun = std::function<int(const ToolContext& context)>;

struct ToolCommand {
  const char* name;
  const char* summary;  // the line the program's help shows for it
  // Adds the command's options and help to `command`; what it returns runs
  // the command with the options as parsed.
  CommandRun (*define)(CLI::App& command);
};

CommandRun DefineExport(CLI::App& command);
CommandRun DefineImport(CLI::App& command);
CommandRun DefineHistory(CLI::App& command);
CommandRun DefineCheck(CLI::App& command);
CommandRun DefineErase(CLI::App& command);
// The commands of a register on a server (ServerCommands.cpp).
CommandRun DefineInit(CLI::App& command);
CommandRun DefinePush(CLI::App& command);
CommandRun DefinePull(CLI::App& command);
CommandRun DefineSend(CLI::App& command);

class ServerConnection;
// Lists on the error stream the values stored on the server that break
// their columns' rules (written before the server checked): init and check.
void ReportValueBreaches(const ToolContext& context, ServerConnection& connection);

struct ExportOptions {
  std::string format;     // "csv", "xlsx", or empty: from the output's name
  std::string output;     // empty: standard output
  std::string order;      // a column name, or empty: stored order
  std::string separator;  // empty: a comma
  std::string encoding;   // empty: UTF-8
  bool noByteOrderMark = false;
  bool protectFormulas = false;
};

struct ImportOptions {
  std::string file;
  bool dryRun = false;
  ImportSourceOptions source;     // the separator and encoding, when given
  std::vector<std::string> maps;  // "HEADER=COLUMN" pairs
  ImportRules rules;
};

struct HistoryOptions {
  std::string name;  // the beginning of the names to show; empty: every client
};

struct EraseOptions {
  std::string name;  // the beginning of the client's name
  int client = 0;    // the client's number; 0: none given
  bool yes = false;
  bool dryRun = false;
};

int RunExport(const ToolContext& context, const ExportOptions& options);
int RunImport(const ToolContext& context, const ImportOptions& options);
int RunHistory(const ToolContext& context, const HistoryOptions& options);
int RunCheck(const ToolContext& context);
int RunErase(const ToolContext& context, const EraseOptions& options);

}  // namespace cadastro
