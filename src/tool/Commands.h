// The tool's commands. Each reads its options, does its work on the
// register and returns the exit status; failures are thrown (see ToolErrors.h)
// and turned into a message and a status by RunTool.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace cadastro {

// What every command is given: the register's file name and where to write.
struct ToolContext {
  std::string fileName;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal;  // progress is drawn only on a terminal
};

struct ExportOptions {
  std::string format;  // "csv", "xlsx", or empty: from the output's name
  std::string output;  // empty: standard output
  std::string order;   // a column name, or empty: stored order
  bool noByteOrderMark = false;
};

struct ImportOptions {
  std::string csvFile;
  bool dryRun = false;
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

// What runs a command with its options as parsed.
using CommandRun = std::function<int(const ToolContext& context)>;

// Adds erase's options and help to `command`.
CommandRun DefineErase(CLI::App& command);

int RunExport(const ToolContext& context, const ExportOptions& options);
int RunImport(const ToolContext& context, const ImportOptions& options);
int RunHistory(const ToolContext& context, const HistoryOptions& options);
int RunCheck(const ToolContext& context);
int RunErase(const ToolContext& context, const EraseOptions& options);

}  // namespace cadastro
