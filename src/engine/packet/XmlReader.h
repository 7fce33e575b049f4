// Reads the XML packet forms (plain and UTF-8 alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PageRelease.h"
#include "Status.h"
#include "TableData.h"

namespace ds {

// Fills the cleared `out` from an XML packet. `bytes` is the whole packet,
// `start` the offset of its XML declaration (after a byte-order mark and
// blanks). Fails with DS_ENOMEM, or DS_EBADPACKET with the message saying
// what is wrong and on which line; `out` is then left part-filled for the
// caller to clear. Each pass over the bytes lets go of the pages of `pages`
// it has finished with.
Status ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out,
                     const PageRelease& pages = PageRelease::None());

// What a NUL byte at `at` in an XML packet is refused with: pugixml would
// take it for the end of the text.
std::string XmlNulMessage(size_t at);

}  // namespace ds
