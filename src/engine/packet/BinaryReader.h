// Reads the binary packet form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Status.h"
#include "TableData.h"

namespace ds {

// Fills the cleared `out` from a binary packet (magic included). Fails with
// DS_EBADPACKET, the message saying what is wrong and where; `out` is then
// left part-filled for the caller to clear.
Status ReadBinaryPacket(const uint8_t* bytes, size_t length, TableData& out);

}  // namespace ds
