// Renders the XML packet forms, straight into the output string.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Status.h"
#include "TableData.h"

namespace ds {

// Replaces `out` with the XML packet of the whole stored table. With
// `ascii_only` (DS_FORM_XML) the document is 7-bit ASCII and every other
// character is a numeric reference; otherwise (DS_FORM_XML_UTF8) they are
// written as UTF-8. Fails with DS_EINTERNAL when the change log holds an
// entry of a kind the format does not know.
Status RenderXmlPacket(const TableData& table, bool ascii_only, std::string& out);

// Takes the next piece of a rendering, in order; false stops the rendering.
using PacketSink = std::function<bool(std::string_view piece)>;

// The same document handed to `sink` piece by piece, rendered on several
// threads and never held whole. The sink is called on the calling thread.
// Fails with DS_ESTOPPED when the sink stopped it.
Status RenderXmlPacketInPieces(const TableData& table, bool ascii_only, const PacketSink& sink);

}  // namespace ds
