// Large <rows> and <log> sections read on several threads, a run of slices
// into a part of its own on each, the parts joined in order. A fault in any
// part leaves the section to be read again in order, which finds the first
// fault and its place.
#include "XmlDocumentReader.h"

#include <algorithm>

#include "Parallel.h"

namespace ds {
namespace xml {

bool DocumentReader::read_parts(const SectionSlices& slices, std::vector<TableData>& parts, const PreparePart& prepare,
                                const ReadRun& read_run) {
  const size_t count = slices.slice_ends.size();
  parts.resize(PieceCount(count, 1));
  std::vector<char> read(parts.size(), 0);
  RunPieces(count, parts.size(), [&](size_t first, size_t last, size_t chunk) {
    TableData& part = parts[chunk];
    prepare(part, first, last);
    DocumentReader reader(bytes_, start_, skeleton_, layout_, pages_, part);
    read[chunk] = read_run(reader, first, last) ? 1 : 0;
  });
  return std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; });
}

// The rows read by several threads, each a run of slices into a part of
// its own, then the parts joined in order. False when any part met a
// fault (nothing was added to out_ then).
bool DocumentReader::read_rows_in_parallel(pugi::xml_node section) {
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
  auto read_run = [section](DocumentReader& reader, size_t first, size_t last) {
    return reader.read_row_slices(section, first, last);
  };
  if (!read_parts(slices, parts, prepare, read_run)) return false;
  size_t text = 0;
  for (const TableData& part : parts) text += part.text_bytes();
  if (text > 0xFFFFFFFFu) return false;
  out_.append_parts(parts);
  return true;
}

bool DocumentReader::read_log_in_parallel(pugi::xml_node section) {
  const SectionSlices& slices = layout_.log;
  std::vector<TableData> parts;
  auto prepare = [&](TableData& part, size_t, size_t) {
    part.log.reserve(slices.entries / parts.size() * 9 / 8 + 64);
  };
  auto read_run = [section](DocumentReader& reader, size_t first, size_t last) {
    return reader.read_log_slices(section, first, last);
  };
  if (!read_parts(slices, parts, prepare, read_run)) return false;
  for (const TableData& part : parts) out_.log.insert(out_.log.end(), part.log.begin(), part.log.end());
  return true;
}

}  // namespace xml
}  // namespace ds
