// Reads the binary packet form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TableData.h"

namespace ds {

// Fills the cleared `out` from a binary packet (magic included). Returns
// DS_OK, or DS_EBADPACKET with `why` saying what is wrong and where; `out`
// is then left part-filled for the caller to clear.
int ReadBinaryPacket(const uint8_t* bytes, size_t length, TableData& out, std::string& why);

}  // namespace ds
