// Renders the binary packet form.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Status.h"
#include "TableData.h"

namespace ds {

// Replaces `out` with the binary packet of the whole stored table. Fails with
// DS_EINTERNAL when the table holds something the format cannot carry (a
// width or text length past the format's fields).
Status RenderBinaryPacket(const TableData& table, std::string& out);

// The same packet handed to `sink` in blocks of a fixed size, in order, and
// never held whole; false from the sink stops the rendering with
// DS_ESTOPPED. The sink is called on the calling thread.
Status RenderBinaryPacketInPieces(const TableData& table, const std::function<bool(std::string_view)>& sink);

}  // namespace ds
