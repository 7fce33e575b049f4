/*
 * Allocates the XXH3 state and resets it, which must precede the first update.
 */
#include "ContentHasher.h"

#include <new>

namespace cadastro {

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  XXH3_64bits_reset(state_.get());
}

}  // namespace cadastro
