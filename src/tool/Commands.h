// The tool's four commands. Each reads its options, does its work on the
// register and returns the exit status; failures are thrown (see ToolErrors.h)
// and turned into a message and a status by RunTool.
#pragma once

#include <ostream>
#include <string>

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
  std::string csvFile;  // or an XLSX or ODS file, by its name's ending
  std::string sheet;    // the sheet of a workbook to read; empty: the first
  bool dryRun = false;
};

struct HistoryOptions {
  std::string name;  // the beginning of the names to show; empty: every client
};

int RunExport(const ToolContext& context, const ExportOptions& options);
int RunImport(const ToolContext& context, const ImportOptions& options);
int RunHistory(const ToolContext& context, const HistoryOptions& options);
int RunCheck(const ToolContext& context);

}  // namespace cadastro
