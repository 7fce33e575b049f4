// What a register's bytes hold after a run that may have been killed or
// failed: the names of its visible rows, or the engine's refusal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cadastro::test {

struct Loaded {
  std::string error;               // the engine's message when it refused the bytes
  std::vector<std::string> names;  // the visible rows' first column, in view order
};

Loaded Load(const std::vector<uint8_t>& bytes);

}  // namespace cadastro::test
