// Test support: the registers the erasure is tried on, each with the client
// asked for, how, and what must stay, for a data file and for a register
// pushed to a server alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "EngineTable.h"

namespace cadastro::test {

struct EraseStory {
  const char* what;
  std::function<void(EngineTable&)> write;
  std::vector<std::string> args;    // after "erase"
  std::string record;               // the record line, up to the register's place
  std::vector<std::string> erased;  // texts that must be gone
  std::string history;              // `history` afterwards (without the server's stamps)
  std::string checked;              // the line of `check` that counts erased versions
};

extern const std::vector<EraseStory> kEraseStories;

}  // namespace cadastro::test
