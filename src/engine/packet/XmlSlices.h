// Cutting an XML packet for the parser. The entries of the <rows> and <log>
// sections that XmlLayout found are cut out of the document, which leaves a
// small skeleton to parse whole; the entries are then parsed a slice at a
// time into one reused tree (XmlSlice), so that each slice is walked while it
// is still in the cache and the whole document never becomes one tree.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <vector>

#include "XmlLayout.h"
#include "XmlParseBuffer.h"

namespace ds {
namespace xml {

// The document as given to the parser, less some stretches (cuts); maps an
// offset in it back to the document.
struct XmlSkeleton {
  struct Cut {
    size_t begin, length;  // in the document
  };
  std::vector<Cut> cuts;  // in document order
  size_t size = 0;        // of the document less the cuts

  size_t original(size_t offset) const {
    for (const Cut& c : cuts)
      if (offset >= c.begin) offset += c.length;
    return offset;
  }
};

// The skeleton of the `size`-byte document whose sections `layout` found:
// the document less the entries of those sections.
XmlSkeleton CutEntries(const XmlLayout& layout, size_t size);

// Copies the skeleton of `text` into `buffer` (skeleton.size bytes, then
// kPadding zeroed bytes).
void CopySkeleton(const char* text, size_t size, const XmlSkeleton& skeleton, XmlParseBuffer& buffer);

// One slice of entries at a time, parsed into a tree that is reused.
class XmlSlice {
 public:
  // Parses bytes [begin, end) of `text` as a fragment of elements, in a
  // padded copy of its own; the previous slice's tree is dropped.
  pugi::xml_parse_result parse(const char* text, size_t begin, size_t end);

  pugi::xml_node first() const { return document_.first_child(); }
  // Whether `n` lies in this slice's tree, and where the slice begins.
  bool holds(pugi::xml_node n) const { return n.root() == document_; }
  size_t begin() const { return begin_; }
  void reset() { document_.reset(); }

 private:
  pugi::xml_document document_;
  std::vector<char> copy_;
  size_t begin_ = 0;  // where the slice starts in the document
};

}  // namespace xml
}  // namespace ds
