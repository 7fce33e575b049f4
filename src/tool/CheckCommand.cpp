// check: the register read exactly as the window reads it at start-up, and
// what it holds. A file the window would refuse gets the window's message.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "Commands.h"
#include "Register.h"
#include "ToolRegister.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

int RunCheck(const ToolContext& context) {
  Register reg = OpenRegister(context);
  if (reg.Origin() == Register::Source::kMissing)
    throw ToolFailure(context.fileName + " does not exist: the window would start from its sample clients.");
  if (reg.Origin() == Register::Source::kEmpty)
    throw ToolFailure(context.fileName + " is empty: the window would start from its sample clients.");
  const EngineTable& table = reg.Table();

  size_t shown = 0, replaced = 0, deleted = 0;
  for (ds_row row = 0; row < table.RowCount(); ++row) {
    const unsigned status = table.RowStatus(row);
    if (status & DS_ROW_DELETED)
      ++deleted;
    else if (status & DS_ROW_REPLACED)
      ++replaced;
    else
      ++shown;
  }
  size_t added = 0, changed = 0, removed = 0;
  for (size_t i = 0; i < table.LogCount(); ++i) {
    switch (table.LogEntry(i).kind) {
      case DS_LOG_INSERT: ++added; break;
      case DS_LOG_MODIFY: ++changed; break;
      case DS_LOG_DELETE: ++removed; break;
    }
  }
  std::string columns;
  for (const RegisterColumn& column : reg.Columns())
    columns += (columns.empty() ? "" : ", ") + column.name + " (" + std::to_string(column.width) + ")";
  std::vector<std::string> forbidden;
  if (table.ParamFlag("DISABLE_INSERTS")) forbidden.push_back("adding");
  if (table.ParamFlag("DISABLE_EDITS")) forbidden.push_back("changing");
  if (table.ParamFlag("DISABLE_DELETES")) forbidden.push_back("deleting");

  std::ostream& out = context.out;
  out << context.fileName << ": a register the window opens\n";
  out << "  clients:      " << table.ViewCount() << "\n";
  out << "  stored rows:  " << table.RowCount() << " (" << shown << " current, " << replaced
      << " replaced by a later version, " << deleted << " deleted)\n";
  out << "  log entries:  " << table.LogCount() << " (" << added << " added, " << changed
      << " changed, " << removed << " deleted)\n";
  out << "  columns:      " << columns << "\n";
  if (!forbidden.empty()) {
    out << "  not allowed:  ";
    for (size_t i = 0; i < forbidden.size(); ++i) out << (i ? ", " : "") << forbidden[i];
    out << " clients (the file says so; the window refuses it too)\n";
  }
  return kExitDone;
}

namespace {

constexpr const char* kCheckHelp = TrLater(
    "Reads the data file exactly as the window reads it when it starts, and prints\n"
    "what it holds: the clients, the stored rows (current, replaced by a later\n"
    "version, deleted) and the change log's entries by kind. On a file the window\n"
    "would refuse, prints the window's message and ends with status 1. A missing\n"
    "or empty file, from which the window would start with its sample clients,\n"
    "also ends with status 1. The register is not changed.");

}  // namespace

CommandRun DefineCheck(CLI::App& command) {
  command.footer(Tr(kCheckHelp));
  return [](const ToolContext& context) { return RunCheck(context); };
}

}  // namespace cadastro
