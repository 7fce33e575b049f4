// erase: a client's data erased on request, for good. The client is found as
// history finds it, and every stored version of it is blanked (ErasedRow.h
// tells how the register carries that): the current version is deleted
// first, with a logged deletion, so the client leaves the window and the
// export; every version keeps its place, so the other clients' history, the
// change log and the merge of a window open meanwhile keep working. The
// save is the window's own, under its lock and with its merge.
//
// On a server the erasure is the server's own function, run by the
// register's owner in one transaction; the table files are vacuumed after
// it (ServerErasure.h), and what could not be done is told with what to do.
#include <CLI/CLI.hpp>

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClientErasure.h"
#include "ClientListing.h"
#include "Commands.h"
#include "CopiesBeside.h"
#include "DataFolder.h"
#include "ErasedRow.h"
#include "Register.h"
#include "SaveJournal.h"
#include "ServerErasure.h"
#include "ServerRegister.h"
#include "StateFolder.h"
#include "StateFolderErasure.h"
#include "ToolErrors.h"
#include "ToolRegister.h"
#include "Translate.h"
#include "WindowsOpen.h"

namespace cadastro {
namespace {

// The count is passed twice: to choose the singular or plural text, and to fill in %1.
std::string Versions(size_t count) { return Format(TrPlural("%1 version", "%1 versions", count), count); }

// "1, 3 or 6".
std::string ClientNumbers(const std::vector<size_t>& matches) {
  // Needs at least one match, as it takes the last. The matches are positions from 0 and people
  // see them from 1: for 0, 2 and 5 the list becomes "1, 3" and the last "6".
  std::string list;
  for (size_t i = 0; i + 1 < matches.size(); ++i) list += (i > 0 ? ", " : "") + std::to_string(matches[i] + 1);
  const std::string last = std::to_string(matches.back() + 1);
  return matches.size() == 1 ? last : Format(Tr("%1 or %2"), list, last);
}

// Every stored row that was a version of the client, each once.
std::vector<ds_row> RowsOf(const ClientStory& client) {
  // Several events may name one row, and the set keeps it once. The size of the result is the
  // number of versions told to the user, so it must not count a row twice.
  std::set<ds_row> rows;
  for (const ClientEvent& event : client.events) rows.insert(event.row);
  return {rows.begin(), rows.end()};
}

std::string AbsolutePath(const std::string& name) {
  // realpath needs a buffer of PATH_MAX bytes and follows links, so the record names the real
  // file. When it fails, the name stands as it was given.
  char resolved[PATH_MAX];
  return realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

// "2026-12-19 01:30:12 -0300", local time with its offset, as an office
// files it.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return text;
}

// The number shown is the client's place among all clients, not among the matches, and RunErase
// takes the same number in --client. Matches at positions 2 and 5 are listed as clients 3 and 6.
void WriteListing(const ToolContext& context, const Register& reg, const std::vector<ClientStory>& clients,
                  const std::vector<size_t>& matches) {
  bool first = true;
  for (size_t i : matches) {
    if (!first) context.out << "\n";
    first = false;
    context.out << Format(Tr("Client %1: %2"), i + 1, ClientTitle(reg, clients[i])) << "\n";
    WriteVersions(context.out, reg, clients[i]);
  }
}

// Blanks every version of `client`, deleting the current one first.
void Erase(Register& reg, const ClientStory& client) {
  EngineTable& table = reg.Table();
  const ds_row last = client.LastRow();
  if (IsCurrentVersion(table, last) && table.ParamFlag("DISABLE_DELETES"))
    throw ToolFailure(Format(Tr("%1 does not allow deleting clients (it was written with deletes "
                                "disabled): nothing erased"),
                             reg.FileName()));
  EraseClientVersions(table, last, RowsOf(client));
}

// The process numbers are joined into one list, "123, 456", and their count chooses between the
// two texts. This only tells: the erasure is already saved when RunErase calls it.
void WarnOfWindows(const ToolContext& context, const std::vector<int>& windows) {
  if (windows.empty()) return;
  std::string ids;
  for (int pid : windows) ids += (ids.empty() ? "" : ", ") + std::to_string(pid);
  context.err << "cadastro-tool: "
              << Format(TrPlural("a Cadastro window (process %1) may have %2 open. When it closes, it saves its "
                                 "own changes onto this erasure; a change it made to this client comes back as "
                                 "a new client. Look for it with 'cadastro-tool history' then, and erase it too "
                                 "if it must go.",
                                 "Cadastro windows (processes %1) may have %2 open. When they close, they save "
                                 "their own changes onto this erasure; a change one made to this client comes "
                                 "back as a new client. Look for it with 'cadastro-tool history' then, and erase "
                                 "it too if it must go.",
                                 windows.size()),
                        ids, context.fileName)
              << "\n";
}

// Whether `copy` is a register this tool reads that holds a client of that
// name.
bool HoldsClientNamed(const std::string& copy, const std::string& name) {
  try {
    const Register reg = Register::OpenExisting(copy);
    return !ClientsNamed(reg, ReadClientStories(reg.Table()), name).empty();
  } catch (const std::exception&) {
    return false;  // not a register this tool reads: nothing to tell of it
  }
}

// The registers saved beside this one, and those in the user's state folder
// (a desk's change kept there, a session saved nowhere else), that hold a
// client of that name too: copies the erasure does not reach.
void WarnOfCopies(const ToolContext& context, const std::string& name) {
  if (context.server.empty())
    for (const std::string& copy : RegistersSavedBeside(context.fileName)) {
      if (!HoldsClientNamed(copy, name)) continue;
      context.err << "cadastro-tool: "
                  << Format(Tr("%1 is a register Cadastro saved beside %2 earlier, and a client's name there "
                               "begins with \"%3\" too. The erasure does not reach it: erase there as well "
                               "(cadastro-tool --file %1 erase ...), or remove it once nothing in it is needed."),
                            copy, context.fileName, name)
                  << "\n";
    }
  for (const std::string& copy : FilesInUserStateFolder()) {
    if (!HoldsClientNamed(copy, name)) continue;
    context.err << "cadastro-tool: "
                << Format(Tr("%1 is a copy of a register Cadastro kept in your state folder, and a client's "
                             "name there begins with \"%2\" too. The erasure does not reach it: send what it "
                             "holds first if it is a change the server never received, then remove it."),
                          copy, name)
                << "\n";
  }
}

// The journals of saves in place that were set aside instead of applied:
// each holds the register as it was before its save.
void WarnOfSetAsideJournals(const ToolContext& context) {
  const std::shared_ptr<const DataFolder> folder = DataFolder::Open(FileSystem::Posix(), context.fileName);
  for (const std::string& journal : SetAsideJournals(FileSystem::Posix(), *folder))
    context.err << "cadastro-tool: "
                << Format(Tr("%1 is the journal of a save of %2 that Cadastro set aside; it holds the register as it "
                             "was before that save, this client perhaps too. The erasure does not reach it: remove "
                             "it once %2 opens as it should."),
                          journal, context.fileName)
                << "\n";
}

// The record of a server's vacuum, and what is left to do.
void ReportVacuum(const ToolContext& context, const ServerVacuumReport& vacuum, const std::string& place) {
  const std::string finish = Format(Tr("cadastro-tool --server '%1' check"), context.server);
  if (!vacuum.refused.empty())
    context.err << "cadastro-tool: "
                << Format(Tr("The erased texts are still in the table files of the server, which could not be "
                             "vacuumed (%1). Run %2 to finish the erasure when the register is less busy."),
                          vacuum.refused, finish)
                << "\n";
  if (!vacuum.holders.empty()) {
    std::string list;
    for (const std::string& holder : vacuum.holders) list += "\n  " + holder;
    context.err << "cadastro-tool: "
                << Format(Tr("These still see the erased versions, which stay in the table files of the server "
                             "until they end:%1\nRun %2 once they have ended to finish the erasure."),
                          list, finish)
                << "\n";
  }
  if (!vacuum.forAdministrator.empty()) {
    std::string commands;
    for (const std::string& command : vacuum.forAdministrator) commands += "\n  " + command;
    context.err << "cadastro-tool: "
                << Format(Tr("A superuser of the server must run these on %1, so that the server's statistics "
                             "and its files hold nothing of the erased texts:%2"),
                          place, commands)
                << "\n";
  }
}

// Erases on the server: the owner's alone, after a vacuum left unfinished
// by an earlier erasure is told of.
size_t EraseOnServer(const ToolContext& context, ServerRegister& server, const ClientStory& client,
                     const std::string& place) {
  ServerConnection& connection = server.Connection();
  if (!ConnectedAsRegisterOwner(connection))
    throw ToolFailure(Format(Tr("Only the register's owner, %1, may erase a client on the server; %2 is not. "
                                "Ask the office's administrator to erase it: nothing erased."),
                             ServerRegisterOwner(connection), connection.User()));
  if (const int64_t unfinished = UnvacuumedErasures(connection); unfinished > 0)
    context.err << "cadastro-tool: "
                << Format(TrPlural("%1 earlier erasure's texts were never vacuumed out of the table files; this "
                                   "erasure's vacuum finishes it.",
                                   "%1 earlier erasures' texts were never vacuumed out of the table files; this "
                                   "erasure's vacuum finishes them.",
                                   static_cast<size_t>(unfinished)),
                          unfinished)
                << "\n";
  const auto versions = static_cast<size_t>(EraseServerClient(connection, client.LastRow()));
  // The erasure reaches this user's own copies of the register in the state
  // folder at once, as it reaches a desk's when the desk next talks to the
  // server.
  for (const std::string& line : EraseInStateFolderCopies(FileSystem::Posix(), server))
    context.err << "cadastro-tool: " << line << "\n";
  ReportVacuum(context, VacuumErasures(connection), place);
  return versions;
}

}  // namespace

int RunErase(const ToolContext& context, const EraseOptions& options) {
  if (options.name.empty()) throw UsageError(Tr("erase needs the beginning of the client's name"));
  Register reg = OpenExistingRegister(context);
  ServerRegister* server = ServerOf(reg);
  // The record names the register, never the name searched.
  const std::string place =
      server ? ServerRegisterPlace(server->Connection()) : AbsolutePath(context.fileName);
  const std::vector<ClientStory> clients = ReadClientStories(reg.Table());
  const std::vector<size_t> matches = ClientsNamed(reg, clients, options.name);
  if (matches.empty())
    throw ToolFailure(
        Format(Tr("No client's name begins with \"%1\" in %2: nothing erased."), options.name, context.fileName));

  const size_t none = clients.size();
  size_t chosen = matches.size() == 1 ? matches.front() : none;
  if (options.client != 0) {
    const auto picked = std::find(matches.begin(), matches.end(), static_cast<size_t>(options.client - 1));
    if (picked == matches.end())
      throw ToolFailure(Format(Tr("Client %1 is not one whose name begins with \"%2\" (%3): nothing erased."),
                               options.client, options.name, ClientNumbers(matches)));
    chosen = *picked;
  }
  const bool confirmed = options.client != 0 || (options.yes && chosen != none);

  if (options.dryRun || !confirmed) {
    WriteListing(context, reg, clients, matches);
    context.out << "\n";
    if (options.dryRun) {
      if (chosen != none)
        context.out << Format(Tr("Would erase %1 of client %2 from %3 (nothing is written)."),
                              Versions(RowsOf(clients[chosen]).size()), chosen + 1, context.fileName)
                    << "\n";
      else
        context.out << Format(Tr("Would erase one of these clients: pick it with --client N (%1); nothing is "
                                 "written."),
                              ClientNumbers(matches))
                    << "\n";
      return kExitDone;
    }
    if (chosen != none)
      context.err << Format(Tr("Nothing erased: run again with --yes to erase client %1 (%2) for good."),
                            chosen + 1, Versions(RowsOf(clients[chosen]).size()))
                  << "\n";
    else
      context.err << Format(Tr("Nothing erased: %1 clients' names begin with \"%2\". Run again with "
                               "--client N to erase one of them (%3) for good."),
                            matches.size(), options.name, ClientNumbers(matches))
                  << "\n";
    return kExitRefused;
  }

  const ClientStory& client = clients[chosen];
  size_t versions = RowsOf(client).size();
  if (server) {
    versions = EraseOnServer(context, *server, client, place);
  } else {
    Erase(reg, client);
    const std::vector<int> windows = WindowsThatMayHaveOpen(context.fileName);
    reg.Save();
    WarnOfWindows(context, windows);
  }
  WarnOfCopies(context, options.name);
  if (!server) WarnOfSetAsideJournals(context);
  context.out << Format(Tr("%1 erased %2 of client %3 from %4"), Now(), Versions(versions), chosen + 1, place)
              << "\n";
  return kExitDone;
}

namespace {

constexpr const char* kEraseHelp = TrLater(
    "Erases a client's data for good, as a person may ask of whoever keeps it. NAME\n"
    "finds the clients as history finds them (the beginning of any name the client\n"
    "ever had; case and accents ignored), and each is listed with a number and every\n"
    "stored version. Nothing is erased without --yes (one client found) or --client N\n"
    "(the number of one of them). Erasing blanks every stored version of the client\n"
    "(the current one is deleted first, logged as a deletion), so its texts leave the\n"
    "register, the window, export and history; every other client and the change log\n"
    "stay as they are. The register is saved as the window saves it, merged with what\n"
    "a window saved meanwhile. The last line printed is the record of the erasure:\n"
    "when, how many versions of which client, and the register's file. Copies made\n"
    "elsewhere (backups, exports, other people's copies) are not reached.\n"
    "\n"
    "On a server (--server) only the register's owner erases; the server blanks every\n"
    "version in one transaction and refuses any later change of the client, and the\n"
    "tool then vacuums the texts out of the table files, printing what a superuser\n"
    "must still run. The record names the database and the server.");

}  // namespace

// The options live in a shared pointer because the parser keeps references to its fields and fills
// them after this function has returned. The returned function holds the pointer and so keeps them
// alive until the command runs.
CommandRun DefineErase(CLI::App& command) {
  auto options = std::make_shared<EraseOptions>();
  command.footer(Tr(kEraseHelp));
  command.add_option("NAME", options->name, Tr("The beginning of the client's name"))->required()->type_name("");
  // The check refuses 0, which RunErase reads as "not given". The empty description keeps the
  // check's own wording out of the help.
  command.add_option("--client", options->client, Tr("Erase client N of the listing"))
      ->type_name("N")
      ->check(CLI::PositiveNumber.description(""));
  command.add_flag("--yes", options->yes, Tr("Erase the one client found"));
  command.add_flag("--dry-run", options->dryRun,
                   Tr("List the clients found and what would be erased, writing nothing"));
  return [options](const ToolContext& context) { return RunErase(context, *options); };
}

}  // namespace cadastro
