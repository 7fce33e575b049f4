// Reading and rendering data packets. A packet is recognised from its bytes:
// the binary form begins with 96 19 E0 BD, the XML form with an XML
// declaration (after optional blanks or a UTF-8 byte-order mark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TableData.h"

namespace ds {

// Fills `out` (cleared first) from the packet. Validates everything: on any
// fault returns DS_EBADPACKET (or DS_ENOMEM) and sets `error` to a clear
// message; `out` is then cleared again.
int ReadPacket(const uint8_t* bytes, size_t length, TableData& out, std::string& error);

// DS_OK when `bytes`, the first `length` bytes of some content, can begin a
// packet (too few bytes to tell count as a beginning). Otherwise
// DS_EBADPACKET, with `error` set to what ReadPacket would report for them.
int CheckPacketStart(const uint8_t* bytes, size_t length, std::string& error);

// Renders the whole stored table in `form` (DS_FORM_*) into `out`.
int RenderPacket(const TableData& table, int form, std::string& out, std::string& error);

}  // namespace ds
