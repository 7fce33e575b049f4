// Where the entries of an XML packet's <rows> and <log> sections lie in the
// raw text. A large packet is nearly all entries; knowing where they are lets
// the reader give them to the parser a slice at a time, so the tree for a
// slice is walked while it is still in the cache and the whole document never
// becomes one tree of several times its size.
#pragma once

#include <cstddef>
#include <vector>

#include "PageRelease.h"

namespace ds {
namespace xml {

struct SectionSlices {
  bool found = false;
  size_t content_begin = 0;  // just after the section's start tag
  size_t content_end = 0;    // at its end tag
  size_t entries = 0;
  std::vector<size_t> slice_ends;  // each just after an entry; the last is content_end
  // The section's end tag appears nowhere after its entries (a document cut
  // short): content_end is then where its last whole entry ends, and what
  // follows is left to the parser, which refuses it.
  bool cannot_close = false;
};

struct XmlLayout {
  SectionSlices rows, log;
};

// Finds the sections in `text` (the document from its XML declaration on).
// Succeeds only for the plain shape the writer gives a document: each
// section directly inside the top element, holding nothing but empty
// elements (`<row .../>`) and blanks. Returns false for anything else (a
// comment among the entries, a document type declaration, text, a
// truncated document); the reader then parses the whole document at once,
// which also gives the precise message for whatever is wrong. A section
// that cannot close, as in a document cut short inside its entries, is
// found up to its last whole entry, so that such a document is refused
// without a tree of all its entries. The entries' pages are let go of
// (`pages`) as they are scanned.
bool FindXmlLayout(const char* text, size_t size, XmlLayout& layout, const PageRelease& pages = PageRelease::None());

}  // namespace xml
}  // namespace ds
