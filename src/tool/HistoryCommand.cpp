// history: every version of each client, oldest first, from the change log
// (the listing is ClientListing's). An erased client is listed without its
// texts.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "ClientListing.h"
#include "Commands.h"
#include "Register.h"
#include "ToolRegister.h"
#include "RowText.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

// Prints the stored versions of the clients a name selects, or of every client when no name is
// given. DefineHistory sets up the command line and returns the call that leads here once the
// options are parsed. The stories are read whole from the register's table, narrowed by name, then
// written one after another with a blank line between them. Finding nothing is reported in a
// message but still ends with kExitDone.
int RunHistory(const ToolContext& context, const HistoryOptions& options) {
  Register reg = OpenExistingRegister(context);
  std::vector<ClientStory> stories = ReadClientStories(reg.Table());
  if (!options.name.empty()) {
    std::vector<ClientStory> kept;
    // The indexes refer to `stories` as it was read. ClientsNamed runs once, before the first
    // story is moved out, and the emptied vector is replaced only after the loop.
    for (size_t i : ClientsNamed(reg, stories, options.name)) kept.push_back(std::move(stories[i]));
    stories = std::move(kept);
  }
  if (stories.empty()) {
    // Tells a register without clients from a name that matched none. The name is escaped because
    // it is echoed as typed.
    if (options.name.empty())
      context.out << Format(Tr("%1 holds no clients."), context.fileName) << "\n";
    else
      context.out << Format(Tr("No client's name begins with \"%1\"."), EscapedText(options.name)) << "\n";
    return kExitDone;
  }

  bool first = true;
  for (const ClientStory& story : stories) {
    if (!first) context.out << "\n";
    first = false;
    context.out << ClientTitle(reg, story) << "\n";
    WriteVersions(context.out, reg, story);
  }
  return kExitDone;
}

namespace {

constexpr const char* kHistoryHelp = TrLater(
    "Prints, for each client whose name begins with NAME (case and accents ignored,\n"
    "as in the window's search box), every version in the change log, oldest first:\n"
    "its place in the log (#1 is the first entry; - marks a row stored before the\n"
    "log began), its kind (added, changed, deleted) and its values. A client is\n"
    "found by any name it ever had, deleted clients included. Without NAME, every\n"
    "client. A control character in a value is shown escaped (\\t, \\n, \\x1B), so\n"
    "that each version stays one line and nothing reaches the terminal raw. The\n"
    "register is not changed.");

}  // namespace

CommandRun DefineHistory(CLI::App& command) {
  auto options = std::make_shared<HistoryOptions>();
  command.footer(Tr(kHistoryHelp));
  command.add_option("NAME", options->name, Tr("The beginning of the names to show (default: every client)"))
      ->type_name("");
  // Parsing fills options->name after this function has returned, so the options live on the heap
  // and the returned callable shares ownership of them.
  return [options](const ToolContext& context) { return RunHistory(context, *options); };
}

}  // namespace cadastro
