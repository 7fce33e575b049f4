// RowsDigest: one 128-bit hash (XXH3) of the rows a reading of a file took,
// each with its number, in order, so that two readings of the same file can
// be told apart without holding either: the import adds its clients in a
// second reading, and a file edited since the first is refused rather than
// imported in part.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <memory>

#include "RowKeySet.h"

namespace cadastro {

class RowsDigest {
 public:
  RowsDigest();
  void Add(size_t number, const RowKeySet::Key& row);
  // The hash of the rows added so far.
  RowKeySet::Key Value() const;

 private:
  struct Free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  std::unique_ptr<XXH3_state_t, Free> state_;
};

}  // namespace cadastro
