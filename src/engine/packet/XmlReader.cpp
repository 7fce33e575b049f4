// The XML reader lets pugixml build trees in place over a private copy of
// the bytes, with every option that rewrites text turned off (line-end and
// attribute whitespace conversion, entity expansion), and decodes each value
// itself, strictly and in place, so that a row costs no allocation of its
// own. The rows and the change log, nearly all of a large packet, are cut out
// of the document (XmlLayout finds them) and parsed a slice at a time into
// one reused tree: each slice is walked while it is still in the cache, and
// the memory a load needs stays close to the table it builds.
#include "XmlReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "PacketChecks.h"
#include "XmlFormat.h"
#include "XmlLayout.h"
#include "XmlText.h"

namespace ds {

namespace {

using namespace xml;

// Keep CDATA sections, and text outside the top element (which the parser
// otherwise drops without a word), as nodes so that they are refused rather
// than passed over; keep the declaration and a document type declaration as
// nodes so that they can be checked.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

// Names here are a few bytes long: a plain loop beats a call to strcmp.
inline bool Equal(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// The shortest elements there can be: <row/> and <insert row="0"/>.
constexpr uint64_t kMinRowElementBytes = 6;
constexpr uint64_t kMinLogElementBytes = 17;

bool ParseNumber(const char* s, uint64_t max, uint64_t& value) {
  if (*s == 0) return false;
  uint64_t v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    if (v > max) return false;
  }
  value = v;
  return true;
}

// Names and values from the document, cut to a readable length for a message.
std::string Shown(const char* text) { return packet::Quoted(text); }
std::string Tag(const char* name) {
  std::string quoted = packet::Quoted(name);
  return "<" + quoted.substr(1, quoted.size() - 2) + ">";
}

// Values are read eight bytes at a time (DecodeText), so every buffer given
// to the parser has this much zeroed room past its end.
constexpr size_t kPadding = 8;

// Slices of entries: elements only, so no declaration; CDATA kept so that
// it is refused rather than passed over.
constexpr unsigned kSliceOptions = pugi::parse_cdata | pugi::parse_fragment;

// The document as given to the parser, less some stretches (cuts); maps an
// offset in it back to the document.
struct Skeleton {
  struct Cut {
    size_t begin, length;  // in the document
  };
  std::vector<Cut> cuts;  // in document order
  size_t size = 0;

  size_t original(size_t offset) const {
    for (const Cut& c : cuts)
      if (offset >= c.begin) offset += c.length;
    return offset;
  }
};

// The message for a parse error at `at` (an offset in `bytes`).
std::string NotWellFormed(const uint8_t* bytes, size_t at, const pugi::xml_parse_result& parsed) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (bytes[i] == '\n') ++line, column = 1;
    else if ((bytes[i] & 0xC0) != 0x80) ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": the XML is not well-formed (" +
         parsed.description() + ")";
}

// An attribute an element may carry. A text attribute may come in its hex form.
struct Slot {
  const char* name;
  bool text;
  pugi::xml_attribute attribute{};
  bool hex = false;
};

class Reader {
 public:
  // `skeleton` is what the parser was given: the document less the entries
  // of the sections `layout` found, which are parsed a slice at a time.
  Reader(const uint8_t* bytes, size_t start, const Skeleton& skeleton, const XmlLayout& layout, TableData& out,
         std::string& why)
      : bytes_(bytes), start_(start), skeleton_(skeleton), layout_(layout), out_(out), why_(why) {}

  bool read(const pugi::xml_document& document) {
    pugi::xml_node root;
    bool declared = false;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
      switch (n.type()) {
        case pugi::node_declaration:
          if (declared || root) return fail(n, "the XML declaration must come first, and once");
          if (!check_declaration(n)) return false;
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
    return read_root(root) && packet::CheckLog(out_, why_);
  }

 private:
  // Line of a node, counted in the original bytes.
  std::string where(pugi::xml_node n) const {
    ptrdiff_t offset = n.type() == pugi::node_document ? 0 : n.offset_debug();
    if (offset < 0) offset = 0;
    const size_t at = n.root() == slice_document_ ? slice_begin_ + static_cast<size_t>(offset)
                                                  : skeleton_.original(static_cast<size_t>(offset));
    size_t line = 1;
    for (size_t i = 0; i < start_ + at; ++i) line += bytes_[i] == '\n';
    return "line " + std::to_string(line);
  }

  bool fail(pugi::xml_node n, const std::string& message) {
    why_ = where(n) + ": " + message;
    return false;
  }

  bool fail_in(pugi::xml_node n, const std::string& message) {
    return fail(n, Tag(n.name()) + ": " + message);
  }

  bool check_declaration(pugi::xml_node n) {
    Slot slots[] = {{"version", false}, {"encoding", false}, {"standalone", false}};
    if (!gather(n, slots)) return false;
    if (!slots[0].attribute || !Equal(slots[0].attribute.value(), "1.0"))
      return fail(n, "the XML declaration must give version=\"1.0\"");
    if (slots[1].attribute) {
      const char* e = slots[1].attribute.value();
      if (!EqualNoCase(e, "UTF-8") && !EqualNoCase(e, "US-ASCII") && !EqualNoCase(e, "ASCII"))
        return fail(n, "the encoding " + Shown(e) + " is not supported (only UTF-8)");
    }
    if (slots[2].attribute && !Equal(slots[2].attribute.value(), "yes") &&
        !Equal(slots[2].attribute.value(), "no"))
      return fail(n, "standalone must be \"yes\" or \"no\"");
    return true;
  }

  // Fills `slots` from the attributes of `n`; refuses unknown and repeated ones.
  template <size_t N>
  bool gather(pugi::xml_node n, Slot (&slots)[N]) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      Slot* match = nullptr;
      bool hex = false;
      for (Slot& s : slots) {
        const size_t len = std::strlen(s.name);
        if (std::strncmp(name, s.name, len) != 0) continue;
        if (name[len] == 0 || (s.text && Equal(name + len, kHexSuffix))) {
          match = &s;
          hex = name[len] != 0;
          break;
        }
      }
      if (!match) return fail_in(n, "unknown attribute " + Shown(name));
      if (match->attribute) return fail_in(n, "the attribute " + Shown(match->name) + " is given twice");
      match->attribute = a;
      match->hex = hex;
    }
    return true;
  }

  bool text_of(pugi::xml_node n, const Slot& slot, std::string& out) {
    DecodedText decoded;
    std::string why;
    char* value = const_cast<char*>(slot.attribute.value());
    if (!(slot.hex ? DecodeHexText(value, decoded, why) : DecodeText(value, decoded, why)))
      return fail_in(n, "the attribute " + Shown(slot.name) + " holds " + why);
    out.assign(decoded.text.data(), decoded.text.size());
    return true;
  }

  // The attribute's whole number in [min, max]; anything else is refused
  // with that one range.
  bool number_of(pugi::xml_node n, const Slot& slot, uint64_t min, uint64_t max, uint64_t& out) {
    if (!ParseNumber(slot.attribute.value(), max, out) || out < min)
      return fail_in(n, "the attribute " + Shown(slot.name) + " must be a whole number from " +
                            std::to_string(min) + " to " + std::to_string(max) + ", not " +
                            Shown(slot.attribute.value()));
    return true;
  }

  bool required(pugi::xml_node n, const Slot& slot) {
    if (slot.attribute) return true;
    return fail_in(n, "the attribute " + Shown(slot.name) + " is missing");
  }

  // Children of a section: elements only, each named `name`, each empty.
  bool child_ok(pugi::xml_node parent, pugi::xml_node child, const char* name) {
    if (child.type() != pugi::node_element) return fail_in(parent, "unexpected text");
    if (!Equal(child.name(), name))
      return fail_in(parent, "unknown element " + Tag(child.name()));
    return empty(child);
  }

  // An item holds everything in its attributes; content inside it would be
  // passed over without a word.
  bool empty(pugi::xml_node item) {
    if (item.first_child()) return fail_in(item, "unexpected content inside the element");
    return true;
  }

  bool read_root(pugi::xml_node root) {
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

  bool read_columns(pugi::xml_node section) {
    packet::NameSet names;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
      if (!child_ok(section, n, kColumn)) return false;
      Slot slots[] = {{kName, true}, {kType, false}, {kWidth, false}, {kAttributes, false}};
      if (!gather(n, slots) || !required(n, slots[0]) || !required(n, slots[1]) || !required(n, slots[2]))
        return false;
      Column column;
      uint64_t width = 0;
      if (!text_of(n, slots[0], column.name)) return false;
      if (!Equal(slots[1].attribute.value(), kTypeString))
        return fail_in(n, "column " + packet::Quoted(column.name) + " has the unknown type " +
                              Shown(slots[1].attribute.value()));
      if (!number_of(n, slots[2], packet::kMinWidth, packet::kMaxWidth, width)) return false;
      column.width = static_cast<int>(width);
      if (slots[3].attribute && !attribute_set(n, slots[3].attribute.value(), column.attributes)) return false;
      std::string why;
      if (!packet::CheckColumn(column, names, why)) return fail_in(n, why);
      out_.columns.push_back(std::move(column));
    }
    return true;
  }

  // "unnamed readonly": words separated by single blanks.
  bool attribute_set(pugi::xml_node n, const char* words, unsigned& bits) {
    bits = 0;
    const char* p = words;
    while (*p) {
      const char* end = p;
      while (*end && *end != ' ') ++end;
      const std::string word(p, end);
      unsigned bit = 0;
      for (const AttributeWord& a : kAttributeWords)
        if (word == a.word) bit = a.bit;
      if (bit == 0 || (bits & bit))
        return fail_in(n, (bit == 0 ? "unknown column attribute '" : "repeated column attribute '") + word + "'");
      bits |= bit;
      p = *end ? end + 1 : end;
      if (*end && *p == 0) return fail_in(n, "the attribute list ends with a blank");
    }
    return true;
  }

  bool read_params(pugi::xml_node section) {
    packet::NameSet names;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
      if (!child_ok(section, n, kParam)) return false;
      Slot slots[] = {{kName, true}, {kValue, true}, {kBoolean, false}};
      if (!gather(n, slots) || !required(n, slots[0])) return false;
      Param param;
      if (!text_of(n, slots[0], param.name)) return false;
      if (slots[1].attribute && !text_of(n, slots[1], param.value)) return false;
      if (slots[2].attribute) {
        const char* b = slots[2].attribute.value();
        if (!Equal(b, kTrue) && !Equal(b, kFalse))
          return fail_in(n, "the attribute 'boolean' must be \"true\" or \"false\"");
        param.is_true_boolean = Equal(b, kTrue);
      }
      std::string why;
      if (!packet::CheckParam(param, names, why)) return fail_in(n, why);
      out_.params.push_back(std::move(param));
    }
    return true;
  }

  bool read_rows(pugi::xml_node section) {
    // Size the table first, so it is allocated once. The row count comes
    // from the layout, the section's count (checked at the end; believed
    // only as far as the bytes could hold that many rows) or from counting.
    // The text is at most the bytes the rows span, as decoding only
    // shortens; what is reserved beyond the text is never touched.
    const SectionSlices& slices = layout_.rows;
    uint64_t announced = 0, rows = 0;
    bool have_count = false;
    const uint64_t span = slices.found ? slices.content_end - slices.content_begin : span_of(section);
    if (!section_count(section, have_count, announced)) return false;
    if (slices.found) {
      rows = slices.entries;
    } else if (have_count) {
      rows = std::min(announced, span / kMinRowElementBytes);
    } else {
      for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) ++rows;
    }
    if (rows > 0xFFFFFFFFu) return fail_in(section, "more rows than a table can hold");
    out_.reserve(static_cast<size_t>(rows), static_cast<size_t>(std::min<uint64_t>(span, 0xFFFFFFFFu)));

    const size_t columns = out_.columns.size();
    values_.assign(columns, ds_value{});
    scratch_.assign(columns, std::string());
    seen_.assign(columns, 0);
    stored_text_ = 0;
    row_ = 0;
    auto one = [this, section](pugi::xml_node n) { return read_row(section, n); };
    if (!(slices.found ? for_each_entry(section, slices, one) : for_each_child(section, one))) return false;
    if (have_count && announced != row_)
      return fail_in(section, "the count says " + std::to_string(announced) + " rows but " + std::to_string(row_) +
                                  " follow");
    return true;
  }

  bool read_row(pugi::xml_node section, pugi::xml_node n) {
    if (!child_ok(section, n, kRow)) return false;
    const uint32_t r = row_++;
    // Built only for a message: a string per row would cost more than the row.
    auto row_name = [r] { return "row " + std::to_string(r); };
    const size_t columns = values_.size();
    unsigned status = 0;
    bool have_status = false;
    std::string why;
    for (size_t c = 0; c < columns; ++c) values_[c] = ds_value{nullptr, 0, 1};
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      if (name[0] == kCellPrefix && name[1] >= '0' && name[1] <= '9') {
        // c<index> or c<index>-hex, the index without leading zeros.
        const char* p = name + 1;
        uint64_t index = 0;
        while (*p >= '0' && *p <= '9' && index < columns) index = index * 10 + static_cast<uint64_t>(*p++ - '0');
        const bool hex = Equal(p, kHexSuffix);
        if ((*p && !hex) || (name[1] == '0' && p != name + 2))
          return fail_in(n, row_name() + ": unknown attribute " + Shown(name));
        if (index >= columns)
          return fail_in(n, row_name() + ": the cell " + Shown(name) + " names no column (there are " +
                                std::to_string(columns) + ")");
        if (seen_[index] == uint64_t{r} + 1)
          return fail_in(n, row_name() + ": column " + packet::Quoted(out_.columns[index].name) + " is given twice");
        seen_[index] = uint64_t{r} + 1;
        DecodedText decoded;
        char* value = const_cast<char*>(a.value());
        if (!(hex ? DecodeHexText(value, decoded, why) : DecodeText(value, decoded, why)))
          return fail_in(n, row_name() + ": the text of column " + packet::Quoted(out_.columns[index].name) +
                                " holds " + why);
        std::string_view stored;
        if (!packet::StoredCellText(decoded.text, decoded.code_points, out_.columns[index], scratch_[index], stored,
                                    why))
          return fail_in(n, row_name() + ": " + why);
        stored_text_ += stored.size();
        values_[index] = ds_value{stored.data(), stored.size(), 0};
      } else if (Equal(name, kStatus) && !have_status) {
        uint64_t s = 0;
        if (!ParseNumber(a.value(), 255, s))
          return fail_in(n, row_name() + ": the status must be a whole number, not " + Shown(a.value()));
        status = static_cast<unsigned>(s);
        have_status = true;
        if (!packet::CheckStatus(status, why)) return fail_in(n, row_name() + ": " + why);
      } else {
        return fail_in(n, row_name() + (Equal(name, kStatus) ? ": the status is given twice"
                                                           : ": unknown attribute " + Shown(name)));
      }
    }
    if (stored_text_ > 0xFFFFFFFFu) return fail_in(n, "more text than a table can hold");
    out_.append_row(values_.data(), status);
    return true;
  }

  template <typename Each>
  bool for_each_child(pugi::xml_node section, Each each) {
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling())
      if (!each(n)) return false;
    return true;
  }

  // The entries of a section the layout found, parsed a slice at a time
  // into one reused tree.
  template <typename Each>
  bool for_each_entry(pugi::xml_node section, const SectionSlices& slices, Each each) {
    if (section.first_child()) return fail_in(section, "unexpected content");  // cannot happen: the entries were cut out
    size_t begin = slices.content_begin;
    const char* text = reinterpret_cast<const char*>(bytes_) + start_;
    for (const size_t end : slices.slice_ends) {
      const size_t size = end - begin;
      if (slice_.size() < size + kPadding) slice_.resize(size + kPadding);
      std::memcpy(slice_.data(), text + begin, size);
      std::memset(slice_.data() + size, 0, kPadding);
      slice_begin_ = begin;
      const pugi::xml_parse_result parsed =
          slice_document_.load_buffer_inplace(slice_.data(), size, kSliceOptions, pugi::encoding_utf8);
      if (!parsed) {
        if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
        why_ = NotWellFormed(bytes_, start_ + begin + static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)), parsed);
        return false;
      }
      for (pugi::xml_node n = slice_document_.first_child(); n; n = n.next_sibling())
        if (!each(n)) return false;
      begin = end;
    }
    slice_document_.reset();
    return true;
  }

  // Bytes from a section's start to the next one's (or the end).
  uint64_t span_of(pugi::xml_node section) const {
    const pugi::xml_node after = section.next_sibling();
    const ptrdiff_t end = after ? after.offset_debug() : static_cast<ptrdiff_t>(skeleton_.size);
    return static_cast<uint64_t>(std::max<ptrdiff_t>(0, end - section.offset_debug()));
  }

  // The optional count of a section's entries.
  bool section_count(pugi::xml_node section, bool& have, uint64_t& count) {
    Slot slots[] = {{kCount, false}};
    if (!gather(section, slots)) return false;
    have = static_cast<bool>(slots[0].attribute);
    return !have || number_of(section, slots[0], 0, 0xFFFFFFFFu, count);
  }

  bool read_log(pugi::xml_node section) {
    const SectionSlices& slices = layout_.log;
    uint64_t announced = 0;
    bool have_count = false;
    if (!section_count(section, have_count, announced)) return false;
    if (slices.found)
      out_.log.reserve(WithRoomToGrow(slices.entries));
    else if (have_count)
      out_.log.reserve(WithRoomToGrow(static_cast<size_t>(std::min(announced, span_of(section) / kMinLogElementBytes))));
    auto one = [this, section](pugi::xml_node n) { return read_log_entry(section, n); };
    if (!(slices.found ? for_each_entry(section, slices, one) : for_each_child(section, one))) return false;
    if (have_count && announced != out_.log.size())
      return fail_in(section, "the count says " + std::to_string(announced) + " entries but " +
                                  std::to_string(out_.log.size()) + " follow");
    return true;
  }

  // As many entries as rows are common, so the attributes are matched by
  // hand here rather than through gather().
  bool read_log_entry(pugi::xml_node section, pugi::xml_node n) {
    if (n.type() != pugi::node_element) return fail_in(section, "unexpected text");
    if (!empty(n)) return false;
    LogEntry entry;
    const char* name = n.name();
    if (Equal(name, kInsert)) entry.kind = DS_LOG_INSERT;
    else if (Equal(name, kModify)) entry.kind = DS_LOG_MODIFY;
    else if (Equal(name, kDelete)) entry.kind = DS_LOG_DELETE;
    else return fail_in(section, "unknown element " + Tag(name));
    pugi::xml_attribute row, replaced;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      pugi::xml_attribute* slot = Equal(a.name(), kRow) ? &row : Equal(a.name(), kReplaced) ? &replaced : nullptr;
      if (slot == &replaced && entry.kind != DS_LOG_MODIFY)
        return fail_in(n, "only " + Tag(kModify) + " names a replaced row");
      if (!slot) return fail_in(n, "unknown attribute " + Shown(a.name()));
      if (*slot) return fail_in(n, "the attribute " + Shown(a.name()) + " is given twice");
      *slot = a;
    }
    uint64_t value = 0;
    if (!row) return fail_in(n, "the attribute " + Shown(kRow) + " is missing");
    if (!log_number(n, row, value)) return false;
    entry.row = entry.replaced = static_cast<ds_row>(value);
    if (entry.kind == DS_LOG_MODIFY) {
      if (!replaced) return fail_in(n, "the attribute " + Shown(kReplaced) + " is missing");
      if (!log_number(n, replaced, value)) return false;
      entry.replaced = static_cast<ds_row>(value);
    }
    out_.log.push_back(entry);
    return true;
  }

  bool log_number(pugi::xml_node n, pugi::xml_attribute a, uint64_t& value) {
    if (ParseNumber(a.value(), 0xFFFFFFFFu, value)) return true;
    return fail_in(n, "the attribute " + Shown(a.name()) + " must be a whole number from 0 to 4294967295, not " +
                          Shown(a.value()));
  }

  const uint8_t* bytes_;
  size_t start_;
  const Skeleton& skeleton_;
  const XmlLayout& layout_;
  TableData& out_;
  std::string& why_;

  // The slice being read, when entries come a slice at a time.
  pugi::xml_document slice_document_;
  std::vector<char> slice_;
  size_t slice_begin_ = 0;  // where the slice starts in the document

  // Reading rows: reused from row to row.
  std::vector<ds_value> values_;
  std::vector<std::string> scratch_;
  std::vector<uint64_t> seen_;  // the row (plus one) that last set each cell
  uint64_t stored_text_ = 0;
  uint32_t row_ = 0;
};

}  // namespace

namespace {

// The private copy the parser works in. A large one is mapped on its own and
// asks for huge pages: touching a hundred megabytes page by page costs more
// than the copy itself.
class ParseBuffer {
 public:
  explicit ParseBuffer(size_t size) : size_(size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kMapFrom = 4u << 20;
    if (size >= kMapFrom) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) {
        madvise(p, size, MADV_HUGEPAGE);  // a hint; without it the pages are merely smaller
        data_ = static_cast<char*>(p);
        mapped_ = true;
        return;
      }
    }
#endif
    data_ = new char[size];
  }
  ~ParseBuffer() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (mapped_) {
      munmap(data_, size_);
      return;
    }
#endif
    delete[] data_;
  }
  ParseBuffer(const ParseBuffer&) = delete;
  ParseBuffer& operator=(const ParseBuffer&) = delete;
  char* get() const { return data_; }

 private:
  char* data_ = nullptr;
  size_t size_;
  bool mapped_ = false;
};

int ParseAndRead(const uint8_t* bytes, size_t length, size_t start, TableData& out, std::string& why) {
  const char* text = reinterpret_cast<const char*>(bytes) + start;
  const size_t size = length - start;
  XmlLayout layout;
  FindXmlLayout(text, size, layout);

  // The document less the entries of the sections found: those are parsed
  // a slice at a time as the reader reaches them.
  Skeleton skeleton;
  for (const SectionSlices* s : {&layout.rows, &layout.log})
    if (s->found) skeleton.cuts.push_back({s->content_begin, s->content_end - s->content_begin});
  std::sort(skeleton.cuts.begin(), skeleton.cuts.end(),
            [](const Skeleton::Cut& a, const Skeleton::Cut& b) { return a.begin < b.begin; });
  skeleton.size = size;
  for (const Skeleton::Cut& c : skeleton.cuts) skeleton.size -= c.length;
  ParseBuffer buffer(skeleton.size + kPadding);
  char* w = buffer.get();
  size_t from = 0;
  for (const Skeleton::Cut& c : skeleton.cuts) {
    std::memcpy(w, text + from, c.begin - from);
    w += c.begin - from;
    from = c.begin + c.length;
  }
  std::memcpy(w, text + from, size - from);
  std::memset(buffer.get() + skeleton.size, 0, kPadding);

  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(buffer.get(), skeleton.size, kParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    if (parsed.status == pugi::status_out_of_memory) {
      why = "out of memory while reading the XML";
      return DS_ENOMEM;
    }
    why = NotWellFormed(bytes, start + skeleton.original(static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset))),
                        parsed);
    return DS_EBADPACKET;
  }
  Reader reader(bytes, start, skeleton, layout, out, why);
  return reader.read(document) ? DS_OK : DS_EBADPACKET;
}

}  // namespace

int ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out, std::string& why) {
  // pugixml takes a NUL for the end of the text, so one inside would cut a
  // value or the document short without a word.
  if (const void* nul = std::memchr(bytes, 0, length)) {
    why = "the XML holds a NUL byte at byte " +
          std::to_string(static_cast<const uint8_t*>(nul) - bytes);
    return DS_EBADPACKET;
  }
  const int status = ParseAndRead(bytes, length, start, out, why);
#ifdef __GLIBC__
  // A document parsed whole (one whose rows could not be sliced) leaves a
  // tree's many small pages below the table's own small blocks in the heap,
  // where the allocator cannot give them back by itself. Small documents
  // leave too little behind to be worth the walk over the heap.
  constexpr size_t kTrimFrom = 1 << 20;
  if (length >= kTrimFrom) malloc_trim(0);
#endif
  return status;
}

}  // namespace ds
