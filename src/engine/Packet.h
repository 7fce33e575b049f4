// Reading and rendering data packets. A packet is recognised from its bytes:
// the binary form begins with 96 19 E0 BD, the XML form with an XML
// declaration (after optional blanks or a UTF-8 byte-order mark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "PageRelease.h"
#include "Status.h"
#include "TableData.h"

namespace ds {

// Fills `out` (cleared first) from the packet. Validates everything: on any
// fault fails with DS_EBADPACKET (or DS_ENOMEM) and a clear message; `out`
// is then cleared again. A packet in a file mapping (`pages`) has the pages
// the reader is done with let go as it goes.
Status ReadPacket(const uint8_t* bytes, size_t length, TableData& out,
                  const PageRelease& pages = PageRelease::None());

// Succeeds when `bytes`, the first `length` bytes of some content, can begin
// a packet (too few bytes to tell count as a beginning). Otherwise fails with
// DS_EBADPACKET and the message ReadPacket would give for them.
Status CheckPacketStart(const uint8_t* bytes, size_t length);

// Renders the whole stored table in `form` (DS_FORM_*) into `out`. Fails
// with DS_EARG for an unknown form, DS_ENOMEM, or DS_EINTERNAL when the
// table holds what the form cannot carry; `out` is then cleared.
Status RenderPacket(const TableData& table, int form, std::string& out);
// The same, handed to `sink` piece by piece (XmlWriter.h); fails with
// DS_ESTOPPED when the sink stopped it.
Status RenderPacketInPieces(const TableData& table, int form, const std::function<bool(std::string_view)>& sink);

}  // namespace ds
