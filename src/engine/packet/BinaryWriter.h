// Renders the binary packet form.
#pragma once

#include <string>

#include "Status.h"
#include "TableData.h"

namespace ds {

// Replaces `out` with the binary packet of the whole stored table. Fails with
// DS_EINTERNAL when the table holds something the format cannot carry (a
// width or text length past the format's fields).
Status RenderBinaryPacket(const TableData& table, std::string& out);

}  // namespace ds
