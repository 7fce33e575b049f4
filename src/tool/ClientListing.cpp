#include "ClientListing.h"

#include <algorithm>

#include "ErasedRow.h"
#include "FieldText.h"
#include "NameFilter.h"
#include "RowText.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

constexpr ClientEvent::Kind kKinds[] = {ClientEvent::Kind::kStored, ClientEvent::Kind::kAdded,
                                        ClientEvent::Kind::kChanged, ClientEvent::Kind::kDeleted};

std::string KindWord(ClientEvent::Kind kind) {
  switch (kind) {
    case ClientEvent::Kind::kStored: return Tr("stored");
    case ClientEvent::Kind::kAdded: return Tr("added");
    case ClientEvent::Kind::kChanged: return Tr("changed");
    case ClientEvent::Kind::kDeleted: return Tr("deleted");
  }
  return "";
}

// The kinds line up in a column two blanks wider than the longest word of
// the language, counted in characters.
size_t KindColumnWidth() {
  size_t widest = 0;
  for (ClientEvent::Kind kind : kKinds) widest = std::max(widest, CharacterCount(KindWord(kind)));
  return widest + 2;
}

bool Erased(const Register& reg, ds_row row) {
  return IsErasedRow(reg.Table().Api(), reg.Table().Handle(), row);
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

std::vector<size_t> ClientsNamed(const Register& reg, const std::vector<ClientStory>& clients,
                                 const std::string& prefix) {
  const EngineTable& table = reg.Table();
  const int nameColumn = table.FindColumn("Nome");
  if (nameColumn < 0) throw ToolFailure(Format(Tr("%1 has no column Nome to find clients by"), reg.FileName()));
  const std::vector<bool> named = RowsNamed(table, nameColumn, prefix);
  std::vector<size_t> found;
  for (size_t i = 0; i < clients.size(); ++i) {
    const std::vector<ClientEvent>& events = clients[i].events;
    if (std::any_of(events.begin(), events.end(), [&](const ClientEvent& e) { return named[e.row]; }))
      found.push_back(i);
  }
  return found;
}

bool ClientErased(const Register& reg, const ClientStory& client) {
  return std::all_of(client.events.begin(), client.events.end(),
                     [&](const ClientEvent& e) { return Erased(reg, e.row); });
}

std::string ClientTitle(const Register& reg, const ClientStory& client) {
  if (ClientErased(reg, client)) return Tr("(erased)");
  const EngineTable& table = reg.Table();
  const int nameColumn = table.FindColumn("Nome");
  const std::optional<std::string> name =
      nameColumn >= 0 ? table.Value(client.LastRow(), nameColumn) : std::nullopt;
  const std::string shown = name && !name->empty() ? EscapedText(*name) : Tr("(no name)");
  return client.Deleted() ? Format(Tr("%1 (deleted)"), shown) : shown;
}

void WriteVersions(std::ostream& out, const Register& reg, const ClientStory& client) {
  const std::string placeWidth = std::to_string(reg.Table().LogCount());
  const size_t kindWidth = KindColumnWidth();
  for (const ClientEvent& event : client.events) {
    std::string place = event.logPlace == 0 ? "-" : "#" + std::to_string(event.logPlace);
    place.resize(std::max(place.size(), placeWidth.size() + 1), ' ');
    std::string kind = KindWord(event.kind);
    kind.append(kindWidth - CharacterCount(kind), ' ');
    // A register on a server knows when and by whom each entry was made;
    // an entry brought from a data file has no time.
    std::string made;
    const std::vector<LogStamp>& stamps = reg.LogStamps();
    if (event.logPlace > 0 && event.logPlace <= stamps.size()) {
      const LogStamp& stamp = stamps[event.logPlace - 1];
      made = (stamp.when.empty() ? std::string(Tr("(from a file)")) : stamp.when) + "  " + stamp.who + "  ";
    }
    out << "  " << place << "  " << kind << made
        << (Erased(reg, event.row) ? std::string(Tr("(erased)")) : RowLine(reg.Values(event.row))) << "\n";
  }
}

}  // namespace cadastro
