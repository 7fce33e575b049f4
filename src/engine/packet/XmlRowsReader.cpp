// The <rows> section: the table sized once, then each row's status and
// cells decoded in place; in parallel when large (XmlParallelRead.cpp).
#include "XmlDocumentReader.h"

#include <algorithm>

#include "PacketChecks.h"
#include "XmlFormat.h"
#include "XmlText.h"

namespace ds {
namespace xml {
namespace {

// The shortest row element there can be: <row/>.
constexpr uint64_t kMinRowElementBytes = 6;

}  // namespace

bool DocumentReader::read_rows(pugi::xml_node section) {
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
    if (!(slices.found ? for_each_entry(section, slices, 0, slices.slice_ends.size(), &DocumentReader::read_row)
                       : for_each_child(section, &DocumentReader::read_row)))
      return false;
  }
  if (have_count && announced != row_)
    return fail_in(section, "the count says " + std::to_string(announced) + " rows but " + std::to_string(row_) +
                                " follow");
  return true;
}

void DocumentReader::start_rows() {
  const size_t columns = out_.columns.size();
  values_.assign(columns, ds_value{});
  scratch_.assign(columns, std::string());
  seen_.assign(columns, 0);
  stored_text_ = 0;
  row_ = 0;
}

// Reads the rows of slices [first, last) of the section into out_.
bool DocumentReader::read_row_slices(pugi::xml_node section, size_t first, size_t last) {
  start_rows();
  return for_each_entry(section, layout_.rows, first, last, &DocumentReader::read_row);
}

bool DocumentReader::read_row(pugi::xml_node section, pugi::xml_node n) {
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

}  // namespace xml
}  // namespace ds
