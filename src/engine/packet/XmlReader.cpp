// The XML reader lets pugixml build the tree in place over a private copy of
// the bytes, with every option that rewrites text turned off (line-end and
// attribute whitespace conversion, entity expansion); it then walks the tree
// once and decodes each value itself, strictly and in place, so that a row
// costs no allocation of its own.
#include "XmlReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "PacketChecks.h"
#include "XmlFormat.h"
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

bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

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

// An attribute an element may carry. A text attribute may come in its hex form.
struct Slot {
  const char* name;
  bool text;
  pugi::xml_attribute attribute{};
  bool hex = false;
};

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t start, TableData& out, std::string& why)
      : bytes_(bytes), start_(start), out_(out), why_(why) {}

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
          if (root) return fail(n, "a second top element <" + std::string(n.name()) + ">");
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
    const size_t end = start_ + static_cast<size_t>(offset);
    size_t line = 1;
    for (size_t i = 0; i < end; ++i) line += bytes_[i] == '\n';
    return "line " + std::to_string(line);
  }

  bool fail(pugi::xml_node n, const std::string& message) {
    why_ = where(n) + ": " + message;
    return false;
  }

  bool fail_in(pugi::xml_node n, const std::string& message) {
    return fail(n, "<" + std::string(n.name()) + ">: " + message);
  }

  bool check_declaration(pugi::xml_node n) {
    Slot slots[] = {{"version", false}, {"encoding", false}, {"standalone", false}};
    if (!gather(n, slots)) return false;
    if (!slots[0].attribute || !Equal(slots[0].attribute.value(), "1.0"))
      return fail(n, "the XML declaration must give version=\"1.0\"");
    if (slots[1].attribute) {
      const char* e = slots[1].attribute.value();
      if (!EqualNoCase(e, "UTF-8") && !EqualNoCase(e, "US-ASCII") && !EqualNoCase(e, "ASCII"))
        return fail(n, "the encoding '" + std::string(e) + "' is not supported (only UTF-8)");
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
      if (!match) return fail_in(n, "unknown attribute '" + std::string(name) + "'");
      if (match->attribute) return fail_in(n, "the attribute '" + std::string(match->name) + "' is given twice");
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
      return fail_in(n, "the attribute '" + std::string(slot.name) + "' holds " + why);
    out.assign(decoded.text.data(), decoded.text.size());
    return true;
  }

  bool number_of(pugi::xml_node n, const Slot& slot, uint64_t max, uint64_t& out) {
    if (!ParseNumber(slot.attribute.value(), max, out))
      return fail_in(n, "the attribute '" + std::string(slot.name) + "' must be a whole number from 0 to " +
                            std::to_string(max) + ", not '" + slot.attribute.value() + "'");
    return true;
  }

  bool required(pugi::xml_node n, const Slot& slot) {
    if (slot.attribute) return true;
    return fail_in(n, "the attribute '" + std::string(slot.name) + "' is missing");
  }

  // Children of a section: elements only, each named `name`.
  bool child_ok(pugi::xml_node parent, pugi::xml_node child, const char* name) {
    if (child.type() != pugi::node_element) return fail_in(parent, "unexpected text");
    if (!Equal(child.name(), name))
      return fail_in(parent, "unknown element <" + std::string(child.name()) + ">");
    return true;
  }

  bool read_root(pugi::xml_node root) {
    if (!Equal(root.name(), kRoot))
      return fail(root, "the top element is <" + std::string(root.name()) + ">, not <" + kRoot + ">");
    Slot slots[] = {{kVersion, false}};
    if (!gather(root, slots) || !required(root, slots[0])) return false;
    if (!Equal(slots[0].attribute.value(), kFormatVersion))
      return fail_in(root, "version '" + std::string(slots[0].attribute.value()) + "' is not supported");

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
          if (Equal(n.name(), known)) return fail_in(root, "<" + std::string(known) + "> is out of order or repeated");
        return fail_in(root, "unknown element <" + std::string(n.name()) + ">");
      }
      if (k > 0 && !have_columns) return fail_in(root, "<" + std::string(kColumns) + "> must come first");
      if (n.first_attribute()) return fail_in(n, "unknown attribute '" + std::string(n.first_attribute().name()) + "'");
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
    if (!have_columns) return fail_in(root, "<" + std::string(kColumns) + "> is missing");
    if (!have_rows) return fail_in(root, "<" + std::string(kRows) + "> is missing");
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
      uint64_t width;
      if (!text_of(n, slots[0], column.name)) return false;
      if (!Equal(slots[1].attribute.value(), kTypeString))
        return fail_in(n, "column " + packet::Quoted(column.name) + " has the unknown type '" +
                              slots[1].attribute.value() + "'");
      if (!number_of(n, slots[2], packet::kMaxWidth, width)) return false;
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
    // A first quick pass sizes the table, so it is allocated once.
    uint64_t rows = 0, text = 0;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
      ++rows;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) text += std::strlen(a.value());
    }
    if (rows > 0xFFFFFFFFu) return fail_in(section, "more rows than a table can hold");
    out_.reserve(static_cast<size_t>(rows), static_cast<size_t>(std::min<uint64_t>(text, 0xFFFFFFFFu)));

    const size_t columns = out_.columns.size();
    std::vector<ds_value> values(columns);
    std::vector<std::string> scratch(columns);
    std::vector<uint64_t> seen(columns, 0);  // the row (plus one) that last set each cell
    uint64_t stored_text = 0;
    uint32_t r = 0;
    std::string why;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling(), ++r) {
      if (!child_ok(section, n, kRow)) return false;
      const std::string row_name = "row " + std::to_string(r);
      unsigned status = 0;
      bool have_status = false;
      for (size_t c = 0; c < columns; ++c) values[c] = ds_value{nullptr, 0, 1};
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == kCellPrefix && name[1] >= '0' && name[1] <= '9') {
          // c<index> or c<index>-hex, the index without leading zeros.
          const char* p = name + 1;
          uint64_t index = 0;
          while (*p >= '0' && *p <= '9' && index < columns) index = index * 10 + static_cast<uint64_t>(*p++ - '0');
          const bool hex = Equal(p, kHexSuffix);
          if ((*p && !hex) || (name[1] == '0' && p != name + 2))
            return fail_in(n, row_name + ": unknown attribute '" + std::string(name) + "'");
          if (index >= columns)
            return fail_in(n, row_name + ": the cell '" + std::string(name) + "' names no column (there are " +
                                  std::to_string(columns) + ")");
          if (seen[index] == r + 1)
            return fail_in(n, row_name + ": column " + packet::Quoted(out_.columns[index].name) +
                                  " is given twice");
          seen[index] = r + 1;
          DecodedText decoded;
          char* value = const_cast<char*>(a.value());
          if (!(hex ? DecodeHexText(value, decoded, why) : DecodeText(value, decoded, why)))
            return fail_in(n, row_name + ": the text of column " + packet::Quoted(out_.columns[index].name) +
                                  " holds " + why);
          std::string_view stored;
          if (!packet::StoredCellText(decoded.text, decoded.code_points, out_.columns[index], scratch[index],
                                      stored, why))
            return fail_in(n, row_name + ": " + why);
          stored_text += stored.size();
          values[index] = ds_value{stored.data(), stored.size(), 0};
        } else if (Equal(name, kStatus) && !have_status) {
          uint64_t s;
          if (!ParseNumber(a.value(), 255, s))
            return fail_in(n, row_name + ": the status must be a whole number, not '" + std::string(a.value()) + "'");
          status = static_cast<unsigned>(s);
          have_status = true;
          if (!packet::CheckStatus(status, why)) return fail_in(n, row_name + ": " + why);
        } else {
          return fail_in(n, row_name + (Equal(name, kStatus) ? ": the status is given twice"
                                                             : ": unknown attribute '" + std::string(name) + "'"));
        }
      }
      if (stored_text > 0xFFFFFFFFu) return fail_in(n, "more text than a table can hold");
      out_.append_row(values.data(), status);
    }
    return true;
  }

  bool read_log(pugi::xml_node section) {
    size_t i = 0;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling(), ++i) {
      if (n.type() != pugi::node_element) return fail_in(section, "unexpected text");
      LogEntry entry;
      if (Equal(n.name(), kInsert)) entry.kind = DS_LOG_INSERT;
      else if (Equal(n.name(), kModify)) entry.kind = DS_LOG_MODIFY;
      else if (Equal(n.name(), kDelete)) entry.kind = DS_LOG_DELETE;
      else return fail_in(section, "unknown element <" + std::string(n.name()) + ">");
      Slot slots[] = {{kRow, false}, {kReplaced, false}};
      if (!gather(n, slots) || !required(n, slots[0])) return false;
      uint64_t row, replaced;
      if (!number_of(n, slots[0], 0xFFFFFFFFu, row)) return false;
      entry.row = entry.replaced = static_cast<ds_row>(row);
      if (entry.kind == DS_LOG_MODIFY) {
        if (!required(n, slots[1]) || !number_of(n, slots[1], 0xFFFFFFFFu, replaced)) return false;
        entry.replaced = static_cast<ds_row>(replaced);
      } else if (slots[1].attribute) {
        return fail_in(n, "only <" + std::string(kModify) + "> names a replaced row");
      }
      out_.log.push_back(entry);
    }
    return true;
  }

  const uint8_t* bytes_;
  size_t start_;
  TableData& out_;
  std::string& why_;
};

}  // namespace

int ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out, std::string& why) {
  // pugixml takes a NUL for the end of the text, so one inside would cut a
  // value or the document short without a word.
  if (const void* nul = std::memchr(bytes, 0, length)) {
    why = "the XML holds a NUL byte at byte " +
          std::to_string(static_cast<const uint8_t*>(nul) - bytes);
    return DS_EBADPACKET;
  }
  const size_t size = length - start;
  std::unique_ptr<char[]> buffer(new char[size + 1]);
  std::memcpy(buffer.get(), bytes + start, size);
  buffer[size] = 0;

  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(buffer.get(), size, kParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    if (parsed.status == pugi::status_out_of_memory) {
      why = "out of memory while reading the XML";
      return DS_ENOMEM;
    }
    const size_t end = start + static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset));
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end && i < length; ++i) {
      if (bytes[i] == '\n') ++line, column = 1;
      else if ((bytes[i] & 0xC0) != 0x80) ++column;
    }
    why = "line " + std::to_string(line) + ", column " + std::to_string(column) +
          ": the XML is not well-formed (" + parsed.description() + ")";
    return DS_EBADPACKET;
  }
  Reader reader(bytes, start, out, why);
  return reader.read(document) ? DS_OK : DS_EBADPACKET;
}

}  // namespace ds
