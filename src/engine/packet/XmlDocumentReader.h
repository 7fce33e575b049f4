// The reader of an XML packet's tree: one instance walks the document that
// pugixml built over the skeleton (XmlSlices) and reads each section into a
// table; the rows and the change log come a slice at a time. Its work lies
// in one file per job: the tree walk and the checks of single nodes
// (XmlDocumentReader.cpp), the columns, the parameters, the rows, the log,
// and the parallel reading of large sections (XmlParallelRead.cpp).
// Internal to the XML reader (XmlReader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "PageRelease.h"
#include "Status.h"
#include "TableData.h"
#include "XmlChecks.h"
#include "XmlLayout.h"
#include "XmlSlices.h"

namespace ds {
namespace xml {

// Sections with fewer entries are read on one thread.
constexpr uint64_t kParallelRows = 65536;

class DocumentReader {
 public:
  // `skeleton` is what the parser was given: the document less the entries
  // of the sections `layout` found, which are parsed a slice at a time, the
  // pages of each let go of (`pages`) once it is parsed.
  DocumentReader(const uint8_t* bytes, size_t start, const XmlSkeleton& skeleton, const XmlLayout& layout,
                 const PageRelease& pages, TableData& out)
      : bytes_(bytes), start_(start), skeleton_(skeleton), layout_(layout), pages_(pages), out_(out) {}

  // Reads the document into the table; the first fault found, with its line.
  Status read(const pugi::xml_document& document);

 private:
  // Reads one entry of a section; false (with failure_ set) on a fault.
  using EntryReader = bool (DocumentReader::*)(pugi::xml_node section, pugi::xml_node entry);

  // The tree walk and single nodes (XmlDocumentReader.cpp).
  bool walk(const pugi::xml_document& document);
  // Line of a node, counted in the original bytes.
  std::string where(pugi::xml_node n) const;
  bool fail(pugi::xml_node n, const std::string& message);
  bool fail_in(pugi::xml_node n, const std::string& message);
  template <size_t N>
  bool gather(pugi::xml_node n, Slot (&slots)[N]) {
    if (Status s = GatherAttributes(n, slots); !s.ok()) return fail(n, s.message());
    return true;
  }
  bool text_of(pugi::xml_node n, const Slot& slot, std::string& out);
  // The attribute's whole number in [min, max]; anything else is refused
  // with that one range.
  bool number_of(pugi::xml_node n, const Slot& slot, uint64_t min, uint64_t max, uint64_t& out);
  bool required(pugi::xml_node n, const Slot& slot);
  // Children of a section: elements only, each named `name`, each empty.
  bool child_ok(pugi::xml_node parent, pugi::xml_node child, const char* name);
  // An item holds everything in its attributes; content inside it would be
  // passed over without a word.
  bool empty(pugi::xml_node item);
  bool read_root(pugi::xml_node root);
  // Bytes from a section's start to the next one's (or the end).
  uint64_t span_of(pugi::xml_node section) const;
  // The optional count of a section's entries.
  bool section_count(pugi::xml_node section, bool& have, uint64_t& count);
  // The entries of a section as children of its node (a packet the layout
  // could not cut), each given to `each`.
  bool for_each_child(pugi::xml_node section, EntryReader each);
  // The entries of slices [first, last) of a section the layout found,
  // parsed a slice at a time into one reused tree, each given to `each`.
  bool for_each_entry(pugi::xml_node section, const SectionSlices& slices, size_t first, size_t last,
                      EntryReader each);

  // The sections (XmlColumnsReader.cpp, XmlParamsReader.cpp,
  // XmlRowsReader.cpp, XmlLogReader.cpp).
  bool read_columns(pugi::xml_node section);
  bool read_params(pugi::xml_node section);
  bool read_rows(pugi::xml_node section);
  void start_rows();
  // Reads the rows of slices [first, last) of the section into out_.
  bool read_row_slices(pugi::xml_node section, size_t first, size_t last);
  bool read_row(pugi::xml_node section, pugi::xml_node n);
  bool read_log(pugi::xml_node section);
  // The entries of slices [first, last) of the section, into out_.log.
  bool read_log_slices(pugi::xml_node section, size_t first, size_t last);
  // As many entries as rows are common, so the attributes are matched by
  // hand here rather than through gather().
  bool read_log_entry(pugi::xml_node section, pugi::xml_node n);
  bool log_number(pugi::xml_node n, pugi::xml_attribute a, uint64_t& value);

  // Large sections read on several threads (XmlParallelRead.cpp). Each
  // thread reads a run of slices into a part of its own: `prepare(part,
  // first, last)` readies the part, `read_run(reader, first, last)` reads
  // the run into it. False when any run met a fault.
  using PreparePart = std::function<void(TableData& part, size_t first, size_t last)>;
  using ReadRun = std::function<bool(DocumentReader& reader, size_t first, size_t last)>;
  bool read_parts(const SectionSlices& slices, std::vector<TableData>& parts, const PreparePart& prepare,
                  const ReadRun& read_run);
  // The rows read by several threads, each a run of slices into a part of
  // its own, then the parts joined in order. False when any part met a
  // fault (nothing was added to out_ then).
  bool read_rows_in_parallel(pugi::xml_node section);
  bool read_log_in_parallel(pugi::xml_node section);

  const uint8_t* bytes_;
  size_t start_;
  const XmlSkeleton& skeleton_;
  const XmlLayout& layout_;
  const PageRelease& pages_;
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

}  // namespace xml
}  // namespace ds
