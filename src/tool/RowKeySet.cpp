#include "RowKeySet.h"

#include <xxhash.h>

#include <string>

namespace cadastro {

RowKeySet::Key RowKeySet::KeyOf(const RowValues& row) {
  // Each value with its length ahead, so that no two rows of different
  // values hash the same text. The buffer is kept from row to row: a
  // million rows are hashed with no allocation each.
  thread_local std::string text;
  text.clear();
  for (const std::optional<std::string>& value : row) {
    size_t end = value ? value->size() : 0;
    while (end > 0 && (*value)[end - 1] == ' ') --end;
    text += std::to_string(end);
    text += ':';
    if (end > 0) text.append(*value, 0, end);
  }
  const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
  Key key{hash.low64, hash.high64};
  if (key.low == 0 && key.high == 0) key.low = 1;
  return key;
}

bool RowKeySet::Insert(const Key& key) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  if (!Place(key)) return false;
  ++count_;
  return true;
}

bool RowKeySet::Contains(const Key& key) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(key.low) & mask;; at = (at + 1) & mask) {
    const Key& slot = slots_[at];
    if (slot == key) return true;
    if (slot.low == 0 && slot.high == 0) return false;
  }
}

bool RowKeySet::Place(const Key& key) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(key.low) & mask;; at = (at + 1) & mask) {
    Key& slot = slots_[at];
    if (slot.low == 0 && slot.high == 0) {
      slot = key;
      return true;
    }
    if (slot == key) return false;
  }
}

void RowKeySet::Grow() {
  std::vector<Key> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Key{});
  for (const Key& key : old)
    if (key.low != 0 || key.high != 0) Place(key);
}

}  // namespace cadastro
