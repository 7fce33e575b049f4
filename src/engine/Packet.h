// Reading and rendering data packets. A packet is recognised from its bytes:
// the binary form begins with 96 19 E0 BD, the XML form with an XML
// declaration (after optional blanks or a UTF-8 byte-order mark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "TableData.h"

namespace ds {

// Fills `out` (cleared first) from the packet. Validates everything: on any
// fault returns DS_EBADPACKET (or DS_ENOMEM) and sets `error` to a clear
// message; `out` is then cleared again.
int ReadPacket(const uint8_t* bytes, size_t length, TableData& out, std::string& error);

// Renders the whole stored table in `form` (DS_FORM_*) into `out`.
int RenderPacket(const TableData& table, int form, std::string& out, std::string& error);
// The same, handed to `sink` piece by piece (XmlWriter.h); DS_ESTOPPED when
// the sink stopped it.
int RenderPacketInPieces(const TableData& table, int form, const std::function<bool(std::string_view)>& sink,
                         std::string& error);

}  // namespace ds
