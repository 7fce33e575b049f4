// Renders the XML packet forms, straight into the output string.
#pragma once

#include <string>

#include "Status.h"
#include "TableData.h"

namespace ds {

// Replaces `out` with the XML packet of the whole stored table. With
// `ascii_only` (DS_FORM_XML) the document is 7-bit ASCII and every other
// character is a numeric reference; otherwise (DS_FORM_XML_UTF8) they are
// written as UTF-8. Fails with DS_EINTERNAL when the change log holds an
// entry of a kind the format does not know.
Status RenderXmlPacket(const TableData& table, bool ascii_only, std::string& out);

}  // namespace ds
