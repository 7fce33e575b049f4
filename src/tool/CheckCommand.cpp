// check: the register read exactly as the window reads it at start-up, and
// what it holds. A file the window would refuse gets the window's message.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "Commands.h"
#include "ErasedRow.h"
#include "Register.h"
#include "ServerErasure.h"
#include "ServerRegister.h"
#include "ToolRegister.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// An erasure whose vacuum never finished (the tool stopped, the tables'
// lock not granted, an old snapshot): its texts are still in the server's
// table files. The owner's check finishes it; anyone else's says who may.
void FinishErasures(const ToolContext& context, ServerConnection& connection) {
  const int64_t unfinished = UnvacuumedErasures(connection);
  // With nothing unfinished, neither the register's owner is looked up nor a vacuum started, and
  // check prints no line about erasures.
  if (unfinished == 0) return;
  // Only picks the singular or plural wording; the number printed is `unfinished` itself.
  const auto count = static_cast<size_t>(unfinished);
  // Ownership is settled before the vacuum is tried. Anyone else gets a message naming the owner,
  // and the check then ends as usual, since nothing is thrown here.
  if (!ConnectedAsRegisterOwner(connection)) {
    context.err << Format(TrPlural("  %1 erasure's texts are still in the server's table files: the register's "
                                   "owner, %2, finishes it with cadastro-tool --server ... check",
                                   "  %1 erasures' texts are still in the server's table files: the register's "
                                   "owner, %2, finishes them with cadastro-tool --server ... check",
                                   count),
                          unfinished, ServerRegisterOwner(connection))
                << "\n";
    return;
  }
  const ServerVacuumReport vacuum = VacuumErasures(connection);
  if (vacuum.vacuumed) {
    context.out << Format(TrPlural("  vacuumed:     %1 erasure's texts, left in the table files, removed now",
                                   "  vacuumed:     %1 erasures' texts, left in the table files, removed now",
                                   count),
                          unfinished)
                << "\n";
  } else {
    // Joins the refusal and the holders into one reason with "; " between them: a refusal "a" with
    // holders "b" and "c" gives "a; b; c", and an empty refusal gives "b; c" with no leading
    // separator.
    std::string why = vacuum.refused;
    for (const std::string& holder : vacuum.holders) why += (why.empty() ? "" : "; ") + holder;
    context.err << Format(TrPlural("  %1 erasure's texts are still in the server's table files, which could not "
                                   "be vacuumed: %2",
                                   "  %1 erasures' texts are still in the server's table files, which could "
                                   "not be vacuumed: %2",
                                   count),
                          unfinished, why)
                << "\n";
  }
  // Runs after either outcome, so commands for a superuser are listed even when the vacuum went
  // through.
  for (const std::string& command : vacuum.forAdministrator)
    context.err << Format(Tr("  for a superuser: %1"), command) << "\n";
}

}  // namespace

// Gathers all the figures first and then writes them as one block, so the missing and empty cases
// throw before any line of the summary appears. The steps that need a server come last.
int RunCheck(const ToolContext& context) {
  Register reg = OpenRegister(context);
  // OpenRegister returns normally for a missing or an empty file, so both origins are turned into
  // failures here, before the table is read.
  if (reg.Origin() == RegisterFound::kNothing)
    throw ToolFailure(
        Format(Tr("%1 does not exist: the window would start from its sample clients."), context.fileName));
  if (reg.Origin() == RegisterFound::kEmpty)
    throw ToolFailure(Format(Tr("%1 is empty: the window would start from its sample clients."), context.fileName));
  const EngineTable& table = reg.Table();

  size_t shown = 0, replaced = 0, deleted = 0, erased = 0;
  // Each row falls into exactly one of current, replaced and deleted, so the three add up to
  // RowCount. Deleted is tested first: statuses of 0, replaced, and deleted with replaced count as
  // 1 current, 1 replaced and 1 deleted.
  for (ds_row row = 0; row < table.RowCount(); ++row) {
    const unsigned status = table.RowStatus(row);
    // Counted apart from the chain below, because an erased row also keeps its place among the
    // other three counts.
    if (IsErasedRow(table.Api(), table.Handle(), row)) ++erased;
    if (status & DS_ROW_DELETED)
      ++deleted;
    else if (status & DS_ROW_REPLACED)
      ++replaced;
    else
      ++shown;
  }
  size_t added = 0, changed = 0, removed = 0;
  // Counts log entries, not clients: one client added, changed twice and then deleted gives 1
  // added, 2 changed and 1 deleted.
  for (size_t i = 0; i < table.LogCount(); ++i) {
    switch (table.LogEntry(i).kind) {
      case DS_LOG_INSERT: ++added; break;
      case DS_LOG_MODIFY: ++changed; break;
      case DS_LOG_DELETE: ++removed; break;
    }
  }
  std::string columns;
  // Gives each column with its width, as in "Nome (40), Cidade (30)".
  for (const RegisterColumn& column : reg.Columns())
    columns += (columns.empty() ? "" : ", ") + column.name + " (" + std::to_string(column.width) + ")";
  std::string forbidden;
  // The std::string is needed because two plain character pointers cannot be added. With inserts
  // and deletes disabled the list reads "adding, deleting".
  const auto forbid = [&](const char* what) { forbidden += (forbidden.empty() ? "" : ", ") + std::string(what); };
  if (table.ParamFlag("DISABLE_INSERTS")) forbid(Tr("adding"));
  if (table.ParamFlag("DISABLE_EDITS")) forbid(Tr("changing"));
  if (table.ParamFlag("DISABLE_DELETES")) forbid(Tr("deleting"));

  // Each line is one message, its label's blanks included, so that a
  // translation lines its values up under its own labels.
  std::ostream& out = context.out;
  out << Format(Tr("%1: a register the window opens"), context.fileName) << "\n";
  // This number comes from the engine's view, while the current rows on the next line are counted
  // from the row statuses above.
  out << Format(Tr("  clients:      %1"), table.ViewCount()) << "\n";
  out << Format(Tr("  stored rows:  %1 (%2 current, %3 replaced by a later version, %4 deleted)"),
                table.RowCount(), shown, replaced, deleted)
      << "\n";
  out << Format(Tr("  log entries:  %1 (%2 added, %3 changed, %4 deleted)"), table.LogCount(), added,
                changed, removed)
      << "\n";
  // Erased versions are counted among the replaced and deleted rows above;
  // the line says how many of those hold nothing any more.
  if (erased > 0)
    out << Format(TrPlural("  erased:       %1 stored version blanked on request",
                           "  erased:       %1 stored versions blanked on request", erased),
                  erased)
        << "\n";
  out << Format(Tr("  columns:      %1"), columns) << "\n";
  if (!forbidden.empty())
    out << Format(Tr("  not allowed:  %1 clients (the file says so; the window refuses it too)"), forbidden)
        << "\n";
  // A null pointer means the register has no server connection, and both steps are skipped.
  if (ServerRegister* server = ServerOf(reg)) {
    ReportValueBreaches(context, server->Connection());
    FinishErasures(context, server->Connection());
  }
  // Value breaches and erasures left unfinished are reported without altering this status.
  return kExitDone;
}

namespace {

// The constant holds the untranslated text, as it is fixed at compile time; DefineCheck passes it
// to Tr when the command is set up.
constexpr const char* kCheckHelp = TrLater(
    "Reads the data file exactly as the window reads it when it starts, and prints\n"
    "what it holds: the clients, the stored rows (current, replaced by a later\n"
    "version, deleted, and how many of those were erased on request) and the\n"
    "change log's entries by kind. On a file the window would refuse, prints the\n"
    "window's message and ends with status 1. A missing or empty file, from which\n"
    "the window would start with its sample clients, also ends with status 1. The\n"
    "register is not changed.");

}  // namespace

CommandRun DefineCheck(CLI::App& command) {
  command.footer(Tr(kCheckHelp));
  // There are no options to keep, so nothing is captured and the context arrives only when the
  // command runs.
  return [](const ToolContext& context) { return RunCheck(context); };
}

}  // namespace cadastro
