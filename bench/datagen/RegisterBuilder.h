// Builds a client register of a chosen size through the engine's C interface,
// the way the program grows one: clients are inserted one by one and, among
// the inserts, some earlier clients are changed (a posted modification) and
// some deleted, so the change log holds all three kinds of entry and the
// stored rows include replaced and deleted ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dsengine.h"

namespace datagen {

struct RegisterShape {
  size_t clients = 0;            // visible rows at the end
  unsigned modifiedPerMille = 30;  // modifications, per thousand clients (above 1000: several a client)
  unsigned deletedPerMille = 10;   // deletions, per thousand clients (above 1000: several a client)
  bool longAccentedTexts = false;  // every text filled to the column's width with accented words
  uint64_t seed = 0x0C1D4E5Au;
};

struct RegisterCounts {
  size_t inserted = 0;
  size_t modified = 0;
  size_t deleted = 0;
};

// A new engine table holding the register (release it with ds_destroy), or
// null with `error` set. The same shape always gives the same table.
ds_table* BuildRegister(const RegisterShape& shape, RegisterCounts& counts, std::string& error);

}  // namespace datagen
