/*
 * Splits a document into a skeleton without section entries and slices of those entries, each
 * copied into zero-padded memory that pugixml parses in place. CutEntries comes first, as
 * CopySkeleton relies on its cuts and size. The source text stays unchanged, so slices can be
 * taken from it later.
 */
#include "XmlSlices.h"

#include <algorithm>
#include <cstring>

namespace ds {
namespace xml {

namespace {

// Slices of entries: elements only, so no declaration; CDATA kept so that
// it is refused rather than passed over.
constexpr unsigned kSliceOptions = pugi::parse_cdata | pugi::parse_fragment;

}  // namespace

XmlSkeleton CutEntries(const XmlLayout& layout, size_t size) {
  XmlSkeleton skeleton;
  for (const SectionSlices* s : {&layout.rows, &layout.log})
    if (s->found) skeleton.cuts.push_back({s->content_begin, s->content_end - s->content_begin});
  // The log may precede the rows; out of order, c.begin - from in CopySkeleton would wrap around.
  std::sort(skeleton.cuts.begin(), skeleton.cuts.end(),
            [](const XmlSkeleton::Cut& a, const XmlSkeleton::Cut& b) { return a.begin < b.begin; });
  skeleton.size = size;
  for (const XmlSkeleton::Cut& c : skeleton.cuts) skeleton.size -= c.length;
  return skeleton;
}

void CopySkeleton(const char* text, size_t size, const XmlSkeleton& skeleton, XmlParseBuffer& buffer) {
  char* w = buffer.get();
  size_t from = 0;
  for (const XmlSkeleton::Cut& c : skeleton.cuts) {
    std::memcpy(w, text + from, c.begin - from);
    w += c.begin - from;
    from = c.begin + c.length;
  }
  // With size 100 and cuts of 5 at 10 and 20 at 30, the pieces are 10, 15 and 50 bytes:
  // skeleton.size is 75.
  std::memcpy(w, text + from, size - from);
  std::memset(buffer.get() + skeleton.size, 0, kPadding);
}

pugi::xml_parse_result XmlSlice::parse(const char* text, size_t begin, size_t end) {
  const size_t size = end - begin;
  // Only ever grows; nodes of the previous slice point into this memory, so they must not be used
  // after this call.
  if (copy_.size() < size + kPadding) copy_.resize(size + kPadding);
  std::memcpy(copy_.data(), text + begin, size);
  // Clears what a longer earlier slice left behind, which DecodeText's eight-byte reads could
  // otherwise run into.
  std::memset(copy_.data() + size, 0, kPadding);
  begin_ = begin;
  return document_.load_buffer_inplace(copy_.data(), size, kSliceOptions, pugi::encoding_utf8);
}

}  // namespace xml
}  // namespace ds
