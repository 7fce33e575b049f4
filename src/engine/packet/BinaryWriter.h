// Renders the binary packet form.
#pragma once

#include <string>

#include "TableData.h"

namespace ds {

// Replaces `out` with the binary packet of the whole stored table. Returns
// DS_OK, or DS_EINTERNAL with `why` set when the table holds something the
// format cannot carry (a width or text length past the format's fields).
int RenderBinaryPacket(const TableData& table, std::string& out, std::string& why);

}  // namespace ds
