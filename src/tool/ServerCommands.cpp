// init, push, pull and send: the commands of a register on a server. init
// makes (or migrates) its schema; push puts a data file's register into an
// empty server register (the office's migration day), or sends a desk's
// unsent changes; pull writes the server's register as a data file, a
// backup any window can open; send sends the desk's outbox.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "Commands.h"
#include "DataFile.h"
#include "EngineLibrary.h"
#include "FileSystem.h"
#include "Register.h"
#include "RowText.h"
#include "ServerOutboxSend.h"
#include "ServerConnection.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "StateFolderErasure.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The default role stands when --desks is not given, because the parser writes deskRole only for
// an option it meets.
struct InitOptions {
  std::string deskRole = "cadastro_desk";
};

// The constant stays in English here; DefineInit passes it through Tr when it builds the command.
// The other three help texts work the same way.
constexpr const char* kInitHelp = TrLater(
    "Creates the register on the server given with --server: the schema cadastro\n"
    "with its version, the clients' rows and the change log, owned by the role\n"
    "that runs it (the office's administrator), and grants the desks' role the\n"
    "right to read the register and add to it, never to change or delete its\n"
    "history. On a register of an older schema version, brings it to this\n"
    "program's version, keeping its clients and history, and lists the stored\n"
    "values longer than their columns. On a current one, grants the rights again\n"
    "and changes nothing else. Only the role that owns the schema may run it, on\n"
    "a UTF-8 database.");

constexpr const char* kPushHelp = TrLater(
    "Puts the register of a data file, its rows and its whole change log, into\n"
    "the empty register on the server given with --server, in one transaction:\n"
    "the office's move from a shared file to the server. Run it as the role\n"
    "that owns the register. Into a register that holds clients already, it sends\n"
    "as a desk's changes what a copy of it holds beyond the point where it left\n"
    "the server (a file written by pull, or by a window when the server could not\n"
    "be reached at its close), each change once: one taken already is not sent\n"
    "again, and a change of a cell the server changed since is not sent but named,\n"
    "the server's value kept. A file whose history differs from the server's\n"
    "before that point, or that records no such point, is refused, and nothing is\n"
    "sent.");

constexpr const char* kPullHelp = TrLater(
    "Writes the register on the server given with --server, with its whole\n"
    "change log, into FILE as a data file any Cadastro window can open (in the\n"
    "XML form when FILE ends in .xml). The file is written whole or not at all.");

constexpr const char* kSendHelp = TrLater(
    "Sends to the server given with --server the changes this user's windows kept\n"
    "on this desk while the server could not be reached (the outbox in the user's\n"
    "state folder), in order, each under its own identity, so that none is taken\n"
    "twice. A window sends them by itself when the server is back, and at its next\n"
    "start; this command is for a desk whose window is not open. A change of a\n"
    "cell that another desk changed since is not written over it: it is named,\n"
    "one line each, and held back in the outbox. --force writes the held changes\n"
    "over the server's values, never onto a client erased on request; --drop\n"
    "removes them, the server's values standing.");

// Both flags false is the default, which RunSend turns into HeldChanges::kKeep: a conflicting
// change stays in the outbox until a person chooses.
struct SendOptions {
  bool force = false;
  bool drop = false;
};

// Each Run function calls this first, so a missing --server ends as a usage error naming the
// command, before a connection is tried or a file is touched.
void RequireServer(const ToolContext& context, const char* command) {
  if (context.server.empty())
    throw UsageError(Format(Tr("%1 works on a server: give --server CONNINFO"), command));
}

int RunInit(const ToolContext& context, const InitOptions& options) {
  RequireServer(context, "init");
  ServerConnection connection(context.server);
  // The schema is made or migrated before ReportValueBreaches looks for stored values too long for
  // their columns, so the listing describes the register as this run leaves it.
  const SchemaInit outcome = InitServerSchema(connection, options.deskRole);
  ReportValueBreaches(context, connection);
  // The three outcomes differ in their message alone: each ends in kExitDone, and values listed by
  // ReportValueBreaches do not change the exit code either.
  switch (outcome) {
    case SchemaInit::kCreated:
      context.out << Format(Tr("Created the register (schema cadastro, version %1) for the desks' role %2."),
                            kServerSchemaVersion, options.deskRole)
                  << "\n";
      break;
    case SchemaInit::kMigrated:
      context.out << Format(Tr("Brought the register to schema version %1."), kServerSchemaVersion) << "\n";
      break;
    case SchemaInit::kCurrent:
      context.out << Format(Tr("The register is at schema version %1 already; the rights of %2 are granted."),
                            kServerSchemaVersion, options.deskRole)
                  << "\n";
      break;
  }
  return kExitDone;
}

// The clients erased on the server leave this user's copies of its
// register in the state folder, the file about to be pushed among them.
void EraseInDeskCopies(const ToolContext& context, ServerRegister& server) {
  for (const std::string& line : EraseInStateFolderCopies(FileSystem::Posix(), server)) context.err << line << "\n";
}

// The state of the server picks one of two ways: an empty register takes the whole file, rows and
// log, while any other takes just the file's changes, and those it did not take are reported on
// err.
int RunPush(const ToolContext& context, const std::string& fileName) {
  RequireServer(context, "push");
  ServerRegister server(context.server);
  // Must come before OpenExisting: the file may be one of the copies being cleaned, and a table
  // read earlier would still hold the erased clients and could carry them back to the server.
  EraseInDeskCopies(context, server);
  Register file = Register::OpenExisting(fileName);
  if (!server.IsEmpty()) {
    // A desk's copy with changes the server never received.
    const ServerPushOutcome pushed = server.PushChanges(file.Table());
    for (const ServerConflict& conflict : pushed.conflicts) {
      // An empty column marks a conflict over the whole client, deleted on the server; otherwise
      // the conflict is over one cell, and the values of both sides are shown.
      if (conflict.column.empty()) {
        context.err << Format(Tr("Not sent: the client %1 was deleted on the server since %2 left it."),
                              ShownValue(conflict.client), fileName)
                    << "\n";
      } else {
        // A null on either side is shown as empty text. ShownValue escapes both values and cuts
        // them after 40 characters, so one conflict stays one line.
        context.err << Format(Tr("Not sent: the client %1, column %2, holds %3 on the server, changed since %4 "
                                 "left it; the file has %5."),
                              ShownValue(conflict.client), conflict.column, ShownValue(conflict.serverValue.value_or("")),
                              fileName, ShownValue(conflict.deskValue.value_or("")))
                    << "\n";
      }
    }
    if (pushed.erased > 0)
      context.err << Format(TrPlural("Not sent: %1 change to a client: the client was erased on request.",
                                     "Not sent: %1 changes to clients: the client was erased on request.",
                                     pushed.erased),
                            pushed.erased)
                  << "\n";
    if (pushed.heldBack > 0)
      context.err << Format(TrPlural("Not sent: %1 later change of those clients.",
                                     "Not sent: %1 later changes of those clients.", pushed.heldBack),
                            pushed.heldBack)
                  << "\n";
    // At most one summary goes to out, the first that applies. With 2 sent and 3 taken it names
    // the 2; with 0 sent and 3 taken it says the 3 were taken already; with both 0 and a conflict
    // listed it stays silent, since err has told the outcome.
    if (pushed.sent > 0) {
      context.out << Format(TrPlural("Sent %1 change from %2 to the server's register.",
                                     "Sent %1 changes from %2 to the server's register.", pushed.sent),
                            pushed.sent, fileName)
                  << "\n";
    } else if (pushed.taken > 0) {
      context.out << Format(TrPlural("No change sent: the server's register has taken the %1 change of %2 already.",
                                     "No change sent: the server's register has taken the %1 changes of %2 already.",
                                     pushed.taken),
                            pushed.taken, fileName)
                  << "\n";
    } else if (pushed.conflicts.empty()) {
      context.out << Format(Tr("No change sent: %1 holds no change beyond the server's register."), fileName) << "\n";
    }
    // A single conflict or change to an erased client gives kExitRefused even when other changes
    // went through: 5 sent with 1 conflict is refused, while 0 sent and 3 taken, with no conflict
    // or erasure, is done.
    return pushed.conflicts.empty() && pushed.erased == 0 ? kExitDone : kExitRefused;
  }
  // Reached only with an empty register. The counts printed below come from the file's table, not
  // from a query of the server.
  server.PushWhole(file.Table());
  const EngineTable& table = file.Table();
  context.out << Format(Tr("Pushed %1 clients (%2 stored rows, %3 log entries) from %4 to the server."),
                        table.ViewCount(), table.RowCount(), table.LogCount(), fileName)
              << "\n";
  return kExitDone;
}

// Builds the data file in memory first: the server's rows and log are loaded into a fresh table,
// which is then rendered. A throw in either step leaves an existing output file as it was, because
// nothing is written before WriteDataFile.
int RunPull(const ToolContext& context, const std::string& output) {
  RequireServer(context, "pull");
  ServerRegister server(context.server);
  EngineTable table(EngineLibrary::Load());
  server.Load(table);
  const EngineTable::Rendering rendering = table.RenderBuffer(StreamFormForFileName(output));
  WriteDataFile(FileSystem::Posix(), output, rendering.Data(), rendering.Size());
  context.out << Format(Tr("Pulled %1 clients (%2 stored rows, %3 log entries) from the server into %4."),
                        table.ViewCount(), table.RowCount(), table.LogCount(), output)
              << "\n";
  return kExitDone;
}

int RunSend(const ToolContext& context, const SendOptions& options) {
  RequireServer(context, "send");
  ServerRegister server(context.server);
  EraseInDeskCopies(context, server);
  // The outbox is chosen by the server's own identity and the connected user, both asked of the
  // ServerRegister, so the connection has to be made first.
  const ServerOutbox outbox(server.Identity(), server.Connection().User());
  const HeldChanges held = options.force ? HeldChanges::kForce : options.drop ? HeldChanges::kDrop : HeldChanges::kKeep;
  // Without this message a send that waits for the lock would look hung. It goes to err, which
  // leaves out to the closing tally.
  const OutboxSendOutcome sent = SendOutbox(server, outbox, held, [&] {
    context.err << Tr("The outbox is locked by another program (a window sending it?); waiting...")
                << "\n";
  });
  for (const ServerConflict& conflict : sent.conflicts)
    context.err << Format(Tr("Held back: %1"), ConflictLine(conflict)) << "\n";
  // A change to an erased client is not counted as held, so it leaves the exit code alone, unlike
  // in RunPush, where one such change gives kExitRefused.
  for (const std::string& client : sent.erased)
    context.err << Format(Tr("%1: the client was erased on request; its kept change is removed."), client) << "\n";
  context.out << Format(Tr("Sent %1 kept changes (%2 taken before); %3 held back, %4 dropped."), sent.sent,
                        sent.taken, sent.heldBack, sent.dropped)
              << "\n";
  if (sent.heldBack > 0)
    context.err << Format(Tr("Held changes stay in %1: send --force writes them over the server's values, "
                             "send --drop drops them."),
                          outbox.Path())
                << "\n";
  // Held changes alone decide the code: 4 sent with 1 held back is kExitRefused, 0 sent with none
  // held back is kExitDone. A script can thus see that a choice between --force and --drop is
  // still open.
  return sent.heldBack > 0 ? kExitRefused : kExitDone;
}

}  // namespace

// A register migrated with such values keeps them: they are listed, one line
// each, so that a person can mend them.
void ReportValueBreaches(const ToolContext& context, ServerConnection& connection) {
  // With no breach this prints nothing, so RunInit can call it after any outcome, a newly created
  // register included.
  for (const ServerValueBreach& breach : ServerValueBreaches(connection))
    context.err << Format(Tr("Stored row %1, column %2: %3 characters, more than the column's %4; the desks show "
                             "it cut short."),
                          breach.row, breach.column, breach.characters, breach.width)
                << "\n";
}

// CLI11 keeps a reference to options->deskRole and writes it while parsing, after this function
// has returned. The shared_ptr copied into the returned closure keeps that storage alive until
// RunInit reads it; a local variable would dangle.
CommandRun DefineInit(CLI::App& command) {
  auto options = std::make_shared<InitOptions>();
  command.footer(Tr(kInitHelp));
  command.add_option("--desks", options->deskRole, Tr("The desks' role, granted its rights (default: cadastro_desk)"))
      ->type_name("ROLE");
  return [options](const ToolContext& context) { return RunInit(context, *options); };
}

// The file name is shared between parser and closure as in DefineInit. It is dereferenced inside
// the closure because the string is still empty while the command is being defined.
CommandRun DefinePush(CLI::App& command) {
  auto file = std::make_shared<std::string>();
  command.footer(Tr(kPushHelp));
  // required() makes the parser reject a push without FILE, so RunPush is not started without a
  // name. The empty type name keeps a type label out of the help.
  command.add_option("FILE", *file, Tr("The data file to push"))->required()->type_name("");
  return [file](const ToolContext& context) { return RunPush(context, *file); };
}

CommandRun DefinePull(CLI::App& command) {
  auto output = std::make_shared<std::string>();
  command.footer(Tr(kPullHelp));
  // Required as well: pull has no default file, and out carries just its summary line.
  command.add_option("-o,--output", *output, Tr("The data file to write"))->required()->type_name("FILE");
  return [output](const ToolContext& context) { return RunPull(context, *output); };
}

CommandRun DefineSend(CLI::App& command) {
  auto options = std::make_shared<SendOptions>();
  command.footer(Tr(kSendHelp));
  auto* force = command.add_flag("--force", options->force, Tr("Write the held changes over the server's values"));
  // excludes binds the two flags both ways, so the parser refuses them together in either order.
  // RunSend relies on this: it tests force first, and would otherwise ignore --drop without a
  // word.
  command.add_flag("--drop", options->drop, Tr("Drop the held changes"))->excludes(force);
  return [options](const ToolContext& context) { return RunSend(context, *options); };
}

}  // namespace cadastro
