// RowKeySet: the rows an import has seen, for its duplicate rule, kept as a
// 128-bit hash (XXH3) of each row's stored values in an open-addressing
// table: 16 bytes a row instead of a string and a node, so that a million
// rows cost 32 MB and no allocation per row. Two different rows share a hash
// with a chance of about 2^-128 per pair, far below that of a faulty bit of
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Register.h"

namespace cadastro {

class RowKeySet {
 public:
  struct Key {
    uint64_t low = 0;
    uint64_t high = 0;  // never both 0 for a row: 0/0 marks an empty slot
    bool operator==(const Key& other) const { return low == other.low && high == other.high; }
  };

  // The key of a row's values as the register stores them: trailing blanks
  // dropped, an empty value the same as a null one.
  static Key KeyOf(const RowValues& row);

  // Adds the row. Returns false when an equal row was added before.
  bool Insert(const RowValues& row) { return Insert(KeyOf(row)); }
  bool Insert(const Key& key);
  bool Contains(const Key& key) const;

 private:
  void Grow();
  bool Place(const Key& key);  // false when the key is there already

  std::vector<Key> slots_;
  size_t count_ = 0;
};

}  // namespace cadastro
