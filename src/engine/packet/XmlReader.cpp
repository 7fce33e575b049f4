// The XML reader walks the tree that pugixml builds in place over a private
// copy of the bytes (XmlParseBuffer), with every option that rewrites text
// turned off (line-end and attribute whitespace conversion, entity
// expansion), and decodes each value itself, strictly and in place, so that
// a row costs no allocation of its own. The rows and the change log, nearly
// all of a large packet, are cut out of the document and parsed a slice at a
// time (XmlSlices), so the memory a load needs stays close to the table it
// builds. The tree is read by XmlDocumentReader, one file per section; the
// rules for single nodes live in XmlChecks, those both packet forms share in
// PacketChecks.
#include "XmlReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <vector>

#include "Parallel.h"
#include "XmlChecks.h"
#include "XmlDocumentReader.h"
#include "XmlLayout.h"
#include "XmlParseBuffer.h"
#include "XmlSlices.h"

namespace ds {

namespace {

using namespace xml;

// Keep CDATA sections, and text outside the top element (which the parser
// otherwise drops without a word), as nodes so that they are refused rather
// than passed over; keep the declaration and a document type declaration as
// nodes so that they can be checked.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

// Where the first NUL byte is, or `length`; a large packet is searched in
// pieces on several threads.
size_t FirstNul(const uint8_t* bytes, size_t length) {
  constexpr size_t kMinPiece = 4u << 20;
  std::vector<size_t> found(PieceCount(length, kMinPiece), length);
  RunPieces(length, found.size(), [&](size_t begin, size_t end, size_t chunk) {
    if (const void* nul = std::memchr(bytes + begin, 0, end - begin))
      found[chunk] = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
  });
  return found.empty() ? length : *std::min_element(found.begin(), found.end());
}

}  // namespace

std::string XmlNulMessage(size_t at) { return "the XML holds a NUL byte at byte " + std::to_string(at); }

Status ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out) {
  // pugixml takes a NUL for the end of the text, so one inside would cut a
  // value or the document short without a word.
  if (const size_t nul = FirstNul(bytes, length); nul < length)
    return Status::BadPacket(XmlNulMessage(nul));
  const char* text = reinterpret_cast<const char*>(bytes) + start;
  const size_t size = length - start;
  XmlLayout layout;
  FindXmlLayout(text, size, layout);
  const XmlSkeleton skeleton = CutEntries(layout, size);
  Status status;
  {
    XmlParseBuffer buffer(skeleton.size + kPadding);
    CopySkeleton(text, size, skeleton, buffer);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(buffer.get(), skeleton.size, kParseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
      status = Status(DS_ENOMEM, std::string());  // ReadPacket says what ran out
    } else if (!parsed) {
      const size_t at = skeleton.original(static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)));
      status = Status::BadPacket(NotWellFormed(bytes, start + at, parsed));
    } else {
      status = DocumentReader(bytes, start, skeleton, layout, out).read(document);
    }
  }
  ReturnParseMemory(length);
  return status;
}

}  // namespace ds
