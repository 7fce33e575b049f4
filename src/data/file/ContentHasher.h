// ContentHasher: the hash of a content that arrives in pieces, the same as
// HashOfBytes of the whole (XXH3, 64 bits), without holding it whole.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cadastro {

class ContentHasher {
 public:
  ContentHasher();  // THROWS std::bad_alloc
  void Add(const uint8_t* bytes, size_t size) { XXH3_64bits_update(state_.get(), bytes, size); }
  uint64_t Value() const { return XXH3_64bits_digest(state_.get()); }

 private:
  struct Free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  std::unique_ptr<XXH3_state_t, Free> state_;
};

}  // namespace cadastro
