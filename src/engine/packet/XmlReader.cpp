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
#include <utility>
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
// pieces on several threads, each a step at a time, letting go of what it
// has searched.
size_t FirstNul(const uint8_t* bytes, size_t length, const PageRelease& pages) {
  constexpr size_t kMinPiece = 4u << 20;
  std::vector<size_t> found(PieceCount(length, kMinPiece), length);
  RunPieces(length, found.size(), [&](size_t begin, size_t end, size_t chunk) {
    ReleaseBehind searched(pages, bytes + begin);
    for (size_t at = begin; at < end;) {
      const size_t stop = std::min(end, at + kReleaseStep);
      if (const void* nul = std::memchr(bytes + at, 0, stop - at)) {
        found[chunk] = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
        return;
      }
      searched.release(bytes + stop);
      at = stop;
    }
  });
  return found.empty() ? length : *std::min_element(found.begin(), found.end());
}

// The first fault in the entries cut out of a document before `before`
// (an offset in the document), parsed a slice at a time as a reading would:
// when the skeleton fails after them, a fault among them comes first.
Status FirstFaultOfEntries(const uint8_t* bytes, size_t start, const XmlLayout& layout, size_t before) {
  const SectionSlices* sections[] = {&layout.rows, &layout.log};
  if (layout.log.found && layout.rows.found && layout.log.content_begin < layout.rows.content_begin)
    std::swap(sections[0], sections[1]);
  const char* text = reinterpret_cast<const char*>(bytes) + start;
  XmlSlice slice;
  for (const SectionSlices* s : sections) {
    if (!s->found || s->content_begin >= before) continue;
    size_t begin = s->content_begin;
    for (const size_t end : s->slice_ends) {
      const pugi::xml_parse_result parsed = slice.parse(text, begin, end);
      if (parsed.status == pugi::status_out_of_memory) return Status::NoMemory({});
      if (!parsed)
        return Status::BadPacket(
            NotWellFormed(bytes, start + begin + static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)), parsed));
      begin = end;
    }
  }
  return Status::Ok();
}

}  // namespace

std::string XmlNulMessage(size_t at) { return "the XML holds a NUL byte at byte " + std::to_string(at); }

Status ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out, const PageRelease& pages) {
  // pugixml takes a NUL for the end of the text, so one inside would cut a
  // value or the document short without a word.
  if (const size_t nul = FirstNul(bytes, length, pages); nul < length)
    return Status::BadPacket(XmlNulMessage(nul));
  const char* text = reinterpret_cast<const char*>(bytes) + start;
  const size_t size = length - start;
  XmlLayout layout;
  FindXmlLayout(text, size, layout, pages);
  const XmlSkeleton skeleton = CutEntries(layout, size);
  Status status;
  {
    XmlParseBuffer buffer(skeleton.size + kPadding);
    CopySkeleton(text, size, skeleton, buffer);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(buffer.get(), skeleton.size, kParseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
      status = Status::NoMemory({});  // ReadPacket says what ran out
    } else if (!parsed) {
      const size_t at = skeleton.original(static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)));
      if (layout.rows.cannot_close || layout.log.cannot_close) status = FirstFaultOfEntries(bytes, start, layout, at);
      if (status.ok()) status = Status::BadPacket(NotWellFormed(bytes, start + at, parsed));
    } else {
      status = DocumentReader(bytes, start, skeleton, layout, pages, out).read(document);
    }
  }
  ReturnParseMemory(length);
  return status;
}

}  // namespace ds
