// history: every version of each client, oldest first, from the change log.
// Clients are found by the beginning of their name as the window's search box
// finds them (the same filter, so case and accents are ignored the same way),
// over every stored version: a client renamed, or deleted, is found by any
// name it ever had.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ClientHistory.h"
#include "Commands.h"
#include "EngineLibrary.h"
#include "NameFilter.h"
#include "Register.h"
#include "RowText.h"
#include "ToolErrors.h"

namespace cadastro {
namespace {

const char* KindWord(ClientEvent::Kind kind) {
  switch (kind) {
    case ClientEvent::Kind::kStored: return "stored";
    case ClientEvent::Kind::kAdded: return "added";
    case ClientEvent::Kind::kChanged: return "changed";
    case ClientEvent::Kind::kDeleted: return "deleted";
  }
  return "";
}

// Which stored rows have a name that begins with `prefix`. The engine's view
// holds only visible rows, so every stored name is copied into a table of its
// own, where each is visible, and that table is filtered.
std::vector<bool> RowsNamed(const EngineTable& table, int nameColumn, const std::string& prefix) {
  EngineTable names(table.Api());
  names.DefineColumn(table.Column(nameColumn).name, table.Column(nameColumn).width, 0);
  const size_t rows = table.RowCount();
  // Inserted in order into an empty table, stored row r becomes its row r.
  for (ds_row row = 0; row < rows; ++row) names.Insert({table.Value(row, nameColumn)});
  names.SetFilter(NamePrefixFilter(prefix), DS_FILTER_CASE_INSENSITIVE);
  std::vector<bool> matched(rows, false);
  for (size_t i = 0; i < names.ViewCount(); ++i) matched[names.ViewRow(i)] = true;
  return matched;
}

}  // namespace

int RunHistory(const ToolContext& context, const HistoryOptions& options) {
  Register reg = Register::OpenExisting(context.fileName);
  const EngineTable& table = reg.Table();
  const int nameColumn = table.FindColumn("Nome");
  if (!options.name.empty() && nameColumn < 0)
    throw ToolFailure(context.fileName + " has no column Nome to find clients by");

  std::vector<ClientStory> stories = ReadClientStories(table);
  if (!options.name.empty()) {
    const std::vector<bool> named = RowsNamed(table, nameColumn, options.name);
    std::vector<ClientStory> kept;
    for (ClientStory& story : stories) {
      for (const ClientEvent& event : story.events) {
        if (named[event.row]) {
          kept.push_back(std::move(story));
          break;
        }
      }
    }
    stories = std::move(kept);
  }
  if (stories.empty()) {
    if (options.name.empty())
      context.out << context.fileName << " holds no clients.\n";
    else
      context.out << "No client's name begins with \"" << EscapedText(options.name) << "\".\n";
    return kExitDone;
  }

  const std::string placeWidth = std::to_string(table.LogCount());
  bool first = true;
  for (const ClientStory& story : stories) {
    if (!first) context.out << "\n";
    first = false;
    const std::optional<std::string> name =
        nameColumn >= 0 ? table.Value(story.LastRow(), nameColumn) : std::nullopt;
    context.out << (name && !name->empty() ? EscapedText(*name) : "(no name)")
                << (story.Deleted() ? " (deleted)" : "") << "\n";
    for (const ClientEvent& event : story.events) {
      std::string place = event.logPlace == 0 ? "-" : "#" + std::to_string(event.logPlace);
      place.resize(std::max(place.size(), placeWidth.size() + 1), ' ');
      std::string kind = KindWord(event.kind);
      kind.resize(9, ' ');
      context.out << "  " << place << "  " << kind << RowLine(reg.Values(event.row)) << "\n";
    }
  }
  return kExitDone;
}

namespace {

constexpr const char kHistoryHelp[] =
    "Prints, for each client whose name begins with NAME (case and accents ignored,\n"
    "as in the window's search box), every version in the change log, oldest first:\n"
    "its place in the log (#1 is the first entry; - marks a row stored before the\n"
    "log began), its kind (added, changed, deleted) and its values. A client is\n"
    "found by any name it ever had, deleted clients included. Without NAME, every\n"
    "client. A control character in a value is shown escaped (\\t, \\n, \\x1B), so\n"
    "that each version stays one line and nothing reaches the terminal raw. The\n"
    "register is not changed.";

CommandRun DefineHistory(CLI::App& command) {
  auto options = std::make_shared<HistoryOptions>();
  command.footer(kHistoryHelp);
  command.add_option("NAME", options->name, "The beginning of the names to show (default: every client)")
      ->type_name("");
  return [options](const ToolContext& context) { return RunHistory(context, *options); };
}

}  // namespace

const ToolCommand kHistoryCommand{"history", "Show every version of clients, from the change log",
                                  DefineHistory};

}  // namespace cadastro
