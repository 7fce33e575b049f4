// The <log> section: each change's kind and the rows it names; in parallel
// when large (XmlParallelRead.cpp).
#include "XmlDocumentReader.h"

#include <algorithm>

#include "XmlFormat.h"

namespace ds {
namespace xml {
namespace {

// The shortest log element there can be: <insert row="0"/>.
constexpr uint64_t kMinLogElementBytes = 17;

}  // namespace

bool DocumentReader::read_log(pugi::xml_node section) {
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
    if (!(slices.found ? for_each_entry(section, slices, 0, slices.slice_ends.size(), &DocumentReader::read_log_entry)
                       : for_each_child(section, &DocumentReader::read_log_entry)))
      return false;
  }
  if (have_count && announced != out_.log.size())
    return fail_in(section, "the count says " + std::to_string(announced) + " entries but " +
                                std::to_string(out_.log.size()) + " follow");
  return true;
}

// The entries of slices [first, last) of the section, into out_.log.
bool DocumentReader::read_log_slices(pugi::xml_node section, size_t first, size_t last) {
  return for_each_entry(section, layout_.log, first, last, &DocumentReader::read_log_entry);
}

// As many entries as rows are common, so the attributes are matched by
// hand here rather than through gather().
bool DocumentReader::read_log_entry(pugi::xml_node section, pugi::xml_node n) {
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

bool DocumentReader::log_number(pugi::xml_node n, pugi::xml_attribute a, uint64_t& value) {
  if (ParseNumber(a.value(), 0xFFFFFFFFu, value)) return true;
  return fail_in(n, "the attribute " + Shown(a.name()) + " must be a whole number from 0 to 4294967295, not " +
                        Shown(a.value()));
}

}  // namespace xml
}  // namespace ds
