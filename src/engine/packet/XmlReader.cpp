// The XML reader walks the tree that pugixml builds in place over a private
// copy of the bytes (XmlParseBuffer), with every option that rewrites text
// turned off (line-end and attribute whitespace conversion, entity
// expansion), and decodes each value itself, strictly and in place, so that
// a row costs no allocation of its own. The rows and the change log, nearly
// all of a large packet, are cut out of the document and parsed a slice at a
// time (XmlSlices), so the memory a load needs stays close to the table it
// builds. The rules for single nodes live in XmlChecks, those both packet
// forms share in PacketChecks.
#include "XmlReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <vector>

#include "PacketChecks.h"
#include "Parallel.h"
#include "XmlChecks.h"
#include "XmlFormat.h"
#include "XmlLayout.h"
#include "XmlParseBuffer.h"
#include "XmlSlices.h"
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

// Sections with fewer rows are read on one thread.
constexpr uint64_t kParallelRows = 65536;

// The shortest elements there can be: <row/> and <insert row="0"/>.
constexpr uint64_t kMinRowElementBytes = 6;
constexpr uint64_t kMinLogElementBytes = 17;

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

class Reader {
 public:
  // `skeleton` is what the parser was given: the document less the entries
  // of the sections `layout` found, which are parsed a slice at a time.
  Reader(const uint8_t* bytes, size_t start, const XmlSkeleton& skeleton, const XmlLayout& layout, TableData& out)
      : bytes_(bytes), start_(start), skeleton_(skeleton), layout_(layout), out_(out) {}

  Status read(const pugi::xml_document& document) {
    if (!walk(document)) return std::move(failure_);
    return packet::CheckLog(out_);
  }

 private:
  bool walk(const pugi::xml_document& document) {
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
  std::string where(pugi::xml_node n) const {
    ptrdiff_t offset = n.type() == pugi::node_document ? 0 : n.offset_debug();
    if (offset < 0) offset = 0;
    const size_t at = slice_.holds(n) ? slice_.begin() + static_cast<size_t>(offset)
                                      : skeleton_.original(static_cast<size_t>(offset));
    size_t line = 1;
    for (size_t i = 0; i < start_ + at; ++i) line += bytes_[i] == '\n';
    return "line " + std::to_string(line);
  }

  bool fail(pugi::xml_node n, const std::string& message) {
    failure_ = Status::BadPacket(where(n) + ": " + message);
    return false;
  }

  bool fail_in(pugi::xml_node n, const std::string& message) {
    return fail(n, Tag(n.name()) + ": " + message);
  }

  template <size_t N>
  bool gather(pugi::xml_node n, Slot (&slots)[N]) {
    if (Status s = GatherAttributes(n, slots); !s.ok()) return fail(n, s.message());
    return true;
  }

  bool text_of(pugi::xml_node n, const Slot& slot, std::string& out) {
    DecodedText decoded;
    char* value = const_cast<char*>(slot.attribute.value());
    if (Status s = slot.hex ? DecodeHexText(value, decoded) : DecodeText(value, decoded); !s.ok())
      return fail_in(n, "the attribute " + Shown(slot.name) + " holds " + s.message());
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
      if (slots[3].attribute) {
        if (Status s = ReadAttributeWords(slots[3].attribute.value(), column.attributes); !s.ok())
          return fail_in(n, s.message());
      }
      if (Status s = packet::CheckColumn(column, names); !s.ok()) return fail_in(n, s.message());
      out_.columns.push_back(std::move(column));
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
      if (Status s = packet::CheckParam(param, names); !s.ok()) return fail_in(n, s.message());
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

    // A large section is read in parallel, a run of slices on each thread;
    // should that meet any fault, it is read again here from the start,
    // which finds the first fault and says where it is.
    if (slices.found && rows >= kParallelRows && slices.slice_ends.size() > 1 && read_rows_in_parallel(section)) {
      row_ = static_cast<uint32_t>(out_.row_count());
    } else {
      out_.clear_rows();
      start_rows();
      auto one = [this, section](pugi::xml_node n) { return read_row(section, n); };
      if (!(slices.found ? for_each_entry(section, slices, 0, slices.slice_ends.size(), one)
                         : for_each_child(section, one)))
        return false;
    }
    if (have_count && announced != row_)
      return fail_in(section, "the count says " + std::to_string(announced) + " rows but " + std::to_string(row_) +
                                  " follow");
    return true;
  }

  void start_rows() {
    const size_t columns = out_.columns.size();
    values_.assign(columns, ds_value{});
    scratch_.assign(columns, std::string());
    seen_.assign(columns, 0);
    stored_text_ = 0;
    row_ = 0;
  }

  // Reads the rows of slices [first, last) of the section into out_.
  bool read_row_slices(pugi::xml_node section, size_t first, size_t last) {
    start_rows();
    auto one = [this, section](pugi::xml_node n) { return read_row(section, n); };
    return for_each_entry(section, layout_.rows, first, last, one);
  }

  // Reads the section's slices on several threads, each thread a run of
  // slices into a part of its own: `prepare(part, first, last)` readies the
  // part, `read_run(reader, first, last)` reads the run into it. False when
  // any run met a fault.
  template <typename Prepare, typename ReadRun>
  bool read_parts(const SectionSlices& slices, std::vector<TableData>& parts, Prepare prepare,
                  ReadRun read_run) {
    const size_t count = slices.slice_ends.size();
    parts.resize(PieceCount(count, 1));
    std::vector<char> read(parts.size(), 0);
    RunPieces(count, parts.size(), [&](size_t first, size_t last, size_t chunk) {
      TableData& part = parts[chunk];
      prepare(part, first, last);
      Reader reader(bytes_, start_, skeleton_, layout_, part);
      read[chunk] = read_run(reader, first, last) ? 1 : 0;
    });
    return std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; });
  }

  // The rows read by several threads, each a run of slices into a part of
  // its own, then the parts joined in order. False when any part met a
  // fault (nothing was added to out_ then).
  bool read_rows_in_parallel(pugi::xml_node section) {
    const SectionSlices& slices = layout_.rows;
    std::vector<TableData> parts;
    auto prepare = [&](TableData& part, size_t first, size_t last) {
      part.columns = out_.columns;
      const size_t begin = first == 0 ? slices.content_begin : slices.slice_ends[first - 1];
      const size_t span = slices.slice_ends[last - 1] - begin;
      const size_t whole = slices.content_end - slices.content_begin;
      // Rows in proportion to the bytes, with room for an uneven spread.
      part.reserve(slices.entries / (whole / std::max<size_t>(span, 1) + 1) * 9 / 8 + 64, span);
    };
    auto read_run = [section](Reader& reader, size_t first, size_t last) {
      return reader.read_row_slices(section, first, last);
    };
    if (!read_parts(slices, parts, prepare, read_run)) return false;
    size_t text = 0;
    for (const TableData& part : parts) text += part.text_bytes();
    if (text > 0xFFFFFFFFu) return false;
    out_.append_parts(parts);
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
        if (Status s = hex ? DecodeHexText(value, decoded) : DecodeText(value, decoded); !s.ok())
          return fail_in(n, row_name() + ": the text of column " + packet::Quoted(out_.columns[index].name) +
                                " holds " + s.message());
        std::string_view stored;
        if (Status s = packet::StoredCellText(decoded.text, decoded.code_points, out_.columns[index],
                                              scratch_[index], stored);
            !s.ok())
          return fail_in(n, row_name() + ": " + s.message());
        stored_text_ += stored.size();
        values_[index] = ds_value{stored.data(), stored.size(), 0};
      } else if (Equal(name, kStatus) && !have_status) {
        uint64_t s = 0;
        if (!ParseNumber(a.value(), 255, s))
          return fail_in(n, row_name() + ": the status must be a whole number, not " + Shown(a.value()));
        status = static_cast<unsigned>(s);
        have_status = true;
        if (Status checked = packet::CheckStatus(status); !checked.ok())
          return fail_in(n, row_name() + ": " + checked.message());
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
  bool for_each_entry(pugi::xml_node section, const SectionSlices& slices, size_t first, size_t last, Each each) {
    if (section.first_child()) return fail_in(section, "unexpected content");  // cannot happen: the entries were cut out
    size_t begin = first == 0 ? slices.content_begin : slices.slice_ends[first - 1];
    const char* text = reinterpret_cast<const char*>(bytes_) + start_;
    for (size_t i = first; i < last; ++i) {
      const size_t end = slices.slice_ends[i];
      const pugi::xml_parse_result parsed = slice_.parse(text, begin, end);
      if (!parsed) {
        if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
        failure_ = Status::BadPacket(
            NotWellFormed(bytes_, start_ + begin + static_cast<size_t>(std::max<ptrdiff_t>(0, parsed.offset)), parsed));
        return false;
      }
      for (pugi::xml_node n = slice_.first(); n; n = n.next_sibling())
        if (!each(n)) return false;
      begin = end;
    }
    slice_.reset();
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
    // As the rows: in parallel when large, read again in order on a fault.
    const bool parallel = slices.found && slices.entries >= kParallelRows && slices.slice_ends.size() > 1 &&
                          read_log_in_parallel(section);
    if (!parallel) {
      out_.log.clear();
      auto one = [this, section](pugi::xml_node n) { return read_log_entry(section, n); };
      if (!(slices.found ? for_each_entry(section, slices, 0, slices.slice_ends.size(), one)
                         : for_each_child(section, one)))
        return false;
    }
    if (have_count && announced != out_.log.size())
      return fail_in(section, "the count says " + std::to_string(announced) + " entries but " +
                                  std::to_string(out_.log.size()) + " follow");
    return true;
  }

  // The entries of slices [first, last) of the section, into out_.log.
  bool read_log_slices(pugi::xml_node section, size_t first, size_t last) {
    auto one = [this, section](pugi::xml_node n) { return read_log_entry(section, n); };
    return for_each_entry(section, layout_.log, first, last, one);
  }

  bool read_log_in_parallel(pugi::xml_node section) {
    const SectionSlices& slices = layout_.log;
    std::vector<TableData> parts;
    auto prepare = [&](TableData& part, size_t, size_t) {
      part.log.reserve(slices.entries / parts.size() * 9 / 8 + 64);
    };
    auto read_run = [section](Reader& reader, size_t first, size_t last) {
      return reader.read_log_slices(section, first, last);
    };
    if (!read_parts(slices, parts, prepare, read_run)) return false;
    for (const TableData& part : parts) out_.log.insert(out_.log.end(), part.log.begin(), part.log.end());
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
  const XmlSkeleton& skeleton_;
  const XmlLayout& layout_;
  TableData& out_;
  Status failure_;  // what read() returns when the walk stops

  // The slice being read, when entries come a slice at a time.
  XmlSlice slice_;

  // Reading rows: reused from row to row.
  std::vector<ds_value> values_;
  std::vector<std::string> scratch_;
  std::vector<uint64_t> seen_;  // the row (plus one) that last set each cell
  uint64_t stored_text_ = 0;
  uint32_t row_ = 0;
};

}  // namespace

Status ReadXmlPacket(const uint8_t* bytes, size_t length, size_t start, TableData& out) {
  // pugixml takes a NUL for the end of the text, so one inside would cut a
  // value or the document short without a word.
  if (const size_t nul = FirstNul(bytes, length); nul < length)
    return Status::BadPacket("the XML holds a NUL byte at byte " + std::to_string(nul));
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
      status = Reader(bytes, start, skeleton, layout, out).read(document);
    }
  }
  ReturnParseMemory(length);
  return status;
}

}  // namespace ds
