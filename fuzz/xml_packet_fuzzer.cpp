// Loads the input as a packet; its seeds are XML packets and its dictionary
// holds the element and attribute names, so this exercises the XML reader.
#include <cstddef>
#include <cstdint>

#include "TableChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLoad(data, size);
  return 0;
}
