// ClientHistory: the register's change log read back as the story of each
// client. A client is a chain of stored rows: the row inserted (or a row that
// was stored before the log began), each new version that replaced the one
// before, and the deletion of the last. The log never merges entries, so the
// chain holds every version.
#pragma once

#include <cstddef>
#include <vector>

#include "EngineTable.h"

namespace cadastro {

struct ClientEvent {
  enum class Kind { kStored, kAdded, kChanged, kDeleted };
  Kind kind;
  ds_row row;         // the version this event leaves (for kDeleted, the row deleted)
  size_t logPlace;    // 1-based place in the change log; 0 for kStored
};

struct ClientStory {
  std::vector<ClientEvent> events;  // oldest first
  // The client's last version: the row now shown, or the deleted one.
  ds_row LastRow() const { return events.back().row; }
  bool Deleted() const { return events.back().kind == ClientEvent::Kind::kDeleted; }
};

// Every client of the table, in the order of their first stored row.
std::vector<ClientStory> ReadClientStories(const EngineTable& table);

}  // namespace cadastro
