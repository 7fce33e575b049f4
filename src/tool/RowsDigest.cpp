/*
 * Feeds the number and 128-bit key of each row to one streaming XXH3 state, so the order of Add
 * calls counts; Value leaves the state open for more rows.
 */
#include "RowsDigest.h"

#include <cstdint>
#include <new>

namespace cadastro {

RowsDigest::RowsDigest() : state_(XXH3_createState()) {
  if (!state_ || XXH3_128bits_reset(state_.get()) != XXH_OK) throw std::bad_alloc();
}

void RowsDigest::Add(size_t number, const RowKeySet::Key& row) {
  const uint64_t words[3] = {static_cast<uint64_t>(number), row.low, row.high};
  XXH3_128bits_update(state_.get(), words, sizeof words);
}

RowKeySet::Key RowsDigest::Value() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(state_.get());
  return {hash.low64, hash.high64};
}

}  // namespace cadastro
