// The walk over an XML packet's tree: the declaration, the top element and
// its sections in their order, and the checks of single nodes that every
// section's reader uses.
#include "XmlDocumentReader.h"

#include <algorithm>
#include <new>

#include "PacketChecks.h"
#include "XmlFormat.h"
#include "XmlText.h"

namespace ds {
namespace xml {

Status DocumentReader::read(const pugi::xml_document& document) {
  if (!walk(document)) return std::move(failure_);
  return packet::CheckLog(out_);
}

bool DocumentReader::walk(const pugi::xml_document& document) {
  pugi::xml_node root;
  bool declared = false;
  for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_declaration:
        if (declared || root) return fail(n, "the XML declaration must come first, and once");
        if (Status s = CheckDeclaration(n); !s.ok()) return fail(n, s.message());
        declared = true;
        break;
      case pugi::node_element:
        if (root) return fail(n, "a second top element " + Tag(n.name()));
        root = n;
        break;
      case pugi::node_doctype:
        return fail(n, "document type declarations are not accepted");
      default:
        return fail(n, "text outside the top element");
    }
  }
  if (!declared) return fail(document, "the XML declaration is missing");
  if (!root) return fail(document, "the top element is missing");
  return read_root(root);
}

// Line of a node, counted in the original bytes.
std::string DocumentReader::where(pugi::xml_node n) const {
  ptrdiff_t offset = n.type() == pugi::node_document ? 0 : n.offset_debug();
  if (offset < 0) offset = 0;
  const size_t at = slice_.holds(n) ? slice_.begin() + static_cast<size_t>(offset)
                                    : skeleton_.original(static_cast<size_t>(offset));
  size_t line = 1;
  for (size_t i = 0; i < start_ + at; ++i) line += bytes_[i] == '\n';
  return "line " + std::to_string(line);
}

bool DocumentReader::fail(pugi::xml_node n, const std::string& message) {
  failure_ = Status::BadPacket(where(n) + ": " + message);
  return false;
}

bool DocumentReader::fail_in(pugi::xml_node n, const std::string& message) {
  return fail(n, Tag(n.name()) + ": " + message);
}

bool DocumentReader::text_of(pugi::xml_node n, const Slot& slot, std::string& out) {
  DecodedText decoded;
  char* value = const_cast<char*>(slot.attribute.value());
  if (Status s = slot.hex ? DecodeHexText(value, decoded) : DecodeText(value, decoded); !s.ok())
    return fail_in(n, "the attribute " + Shown(slot.name) + " holds " + s.message());
  out.assign(decoded.text.data(), decoded.text.size());
  return true;
}

// The attribute's whole number in [min, max]; anything else is refused
// with that one range.
bool DocumentReader::number_of(pugi::xml_node n, const Slot& slot, uint64_t min, uint64_t max, uint64_t& out) {
  if (!ParseNumber(slot.attribute.value(), max, out) || out < min)
    return fail_in(n, "the attribute " + Shown(slot.name) + " must be a whole number from " +
                          std::to_string(min) + " to " + std::to_string(max) + ", not " +
                          Shown(slot.attribute.value()));
  return true;
}

bool DocumentReader::required(pugi::xml_node n, const Slot& slot) {
  if (slot.attribute) return true;
  return fail_in(n, "the attribute " + Shown(slot.name) + " is missing");
}

// Children of a section: elements only, each named `name`, each empty.
bool DocumentReader::child_ok(pugi::xml_node parent, pugi::xml_node child, const char* name) {
  if (child.type() != pugi::node_element) return fail_in(parent, "unexpected text");
  if (!Equal(child.name(), name))
    return fail_in(parent, "unknown element " + Tag(child.name()));
  return empty(child);
}

// An item holds everything in its attributes; content inside it would be
// passed over without a word.
bool DocumentReader::empty(pugi::xml_node item) {
  if (item.first_child()) return fail_in(item, "unexpected content inside the element");
  return true;
}

bool DocumentReader::read_root(pugi::xml_node root) {
  if (!Equal(root.name(), kRoot))
    return fail(root, "the top element is " + Tag(root.name()) + ", not <" + kRoot + ">");
  Slot slots[] = {{kVersion, false}};
  if (!gather(root, slots) || !required(root, slots[0])) return false;
  if (!Equal(slots[0].attribute.value(), kFormatVersion))
    return fail_in(root, "version " + Shown(slots[0].attribute.value()) + " is not supported");

  // The sections in their order; params and log may be left out.
  const char* const kOrder[] = {kColumns, kParams, kRows, kLog};
  size_t next = 0;
  bool have_columns = false, have_rows = false;
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) return fail_in(root, "unexpected text");
    size_t k = next;
    while (k < 4 && !Equal(n.name(), kOrder[k])) ++k;
    if (k == 4) {
      for (const char* known : kOrder)
        if (Equal(n.name(), known)) return fail_in(root, Tag(known) + " is out of order or repeated");
      return fail_in(root, "unknown element " + Tag(n.name()));
    }
    if (k > 0 && !have_columns) return fail_in(root, Tag(kColumns) + " must come first");
    if (k < 2 && n.first_attribute())
      return fail_in(n, "unknown attribute " + Shown(n.first_attribute().name()));
    bool ok = true;
    switch (k) {
      case 0: ok = read_columns(n), have_columns = true; break;
      case 1: ok = read_params(n); break;
      case 2: ok = read_rows(n), have_rows = true; break;
      case 3: ok = read_log(n); break;
    }
    if (!ok) return false;
    next = k + 1;
  }
  if (!have_columns) return fail_in(root, Tag(kColumns) + " is missing");
  if (!have_rows) return fail_in(root, Tag(kRows) + " is missing");
  return true;
}

// Bytes from a section's start to the next one's (or the end).
uint64_t DocumentReader::span_of(pugi::xml_node section) const {
  const pugi::xml_node after = section.next_sibling();
  const ptrdiff_t end = after ? after.offset_debug() : static_cast<ptrdiff_t>(skeleton_.size);
  return static_cast<uint64_t>(std::max<ptrdiff_t>(0, end - section.offset_debug()));
}

// The optional count of a section's entries.
bool DocumentReader::section_count(pugi::xml_node section, bool& have, uint64_t& count) {
  Slot slots[] = {{kCount, false}};
  if (!gather(section, slots)) return false;
  have = static_cast<bool>(slots[0].attribute);
  return !have || number_of(section, slots[0], 0, 0xFFFFFFFFu, count);
}

bool DocumentReader::for_each_child(pugi::xml_node section, EntryReader each) {
  for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling())
    if (!(this->*each)(section, n)) return false;
  return true;
}

bool DocumentReader::for_each_entry(pugi::xml_node section, const SectionSlices& slices, size_t first, size_t last,
                                    EntryReader each) {
  if (section.first_child()) return fail_in(section, "unexpected content");  // cannot happen: the entries were cut out
  size_t begin = first == 0 ? slices.content_begin : slices.slice_ends[first - 1];
  const char* text = reinterpret_cast<const char*>(bytes_) + start_;
  // The parser works on a copy of each slice, so the packet's bytes of a
  // slice are done with once it is parsed.
  ReleaseBehind parsed_up_to(pages_, text + begin);
  for (size_t i = first; i < last; ++i) {
    const size_t end = slices.slice_ends[i];
    const pugi::xml_parse_result parsed = slice_.parse(text, begin, end);
    parsed_up_to.reached(text + end);
    if (!parsed) {
      if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
      failure_ = Status::BadPacket(
          NotWellFormed(bytes_, start_ + begin + static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)), parsed));
      return false;
    }
    for (pugi::xml_node n = slice_.first(); n; n = n.next_sibling())
      if (!(this->*each)(section, n)) return false;
    begin = end;
  }
  parsed_up_to.release(text + begin);
  slice_.reset();
  return true;
}

}  // namespace xml
}  // namespace ds
