// Loads the input as a packet; its seeds and mutations mostly keep the binary
// signature, so this is where the binary reader is exercised.
#include <cstddef>
#include <cstdint>

#include "TableChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLoad(data, size);
  return 0;
}
