// One line per column, parameter, row and log entry. A row is one empty
// element whose attributes are its status and its non-null cells (c0, c1, ...
// by column position), which keeps both writing and reading to one node per
// row.
#include "XmlWriter.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <vector>

#include "Parallel.h"

#include "OutBuffer.h"
#include "XmlFormat.h"
#include "XmlText.h"

namespace ds {

namespace {

using namespace xml;

void PutAttribute(OutBuffer& out, const char* name, unsigned long long value) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  out.put_unsigned(value);
  out.put('"');
}

void PutColumn(OutBuffer& out, const Column& column, bool ascii_only) {
  out.put('<');
  out.put(kColumn);
  AppendTextAttribute(out, kName, column.name, ascii_only);
  out.put(' ');
  out.put(kType);
  out.put("=\"");
  out.put(kTypeString);
  out.put('"');
  PutAttribute(out, kWidth, static_cast<unsigned>(column.width));
  if (column.attributes != 0) {
    out.put(' ');
    out.put(kAttributes);
    out.put("=\"");
    bool first = true;
    for (const AttributeWord& a : kAttributeWords) {
      if (column.attributes & a.bit) {
        if (!first) out.put(' ');
        out.put(a.word);
        first = false;
      }
    }
    out.put('"');
  }
  out.put("/>\n");
}

void PutParam(OutBuffer& out, const Param& param, bool ascii_only) {
  out.put('<');
  out.put(kParam);
  AppendTextAttribute(out, kName, param.name, ascii_only);
  AppendTextAttribute(out, kValue, param.value, ascii_only);
  if (param.is_true_boolean) {
    out.put(' ');
    out.put(kBoolean);
    out.put("=\"");
    out.put(kTrue);
    out.put('"');
  }
  out.put("/>\n");
}

void PutLogEntry(OutBuffer& out, const LogEntry& e) {
  out.put('<');
  switch (e.kind) {
    case DS_LOG_INSERT: out.put(kInsert); break;
    case DS_LOG_MODIFY: out.put(kModify); break;
    default: out.put(kDelete); break;
  }
  PutAttribute(out, kRow, e.row);
  if (e.kind == DS_LOG_MODIFY) PutAttribute(out, kReplaced, e.replaced);
  out.put("/>\n");
}

void Open(OutBuffer& out, const char* name, bool empty) {
  out.put('<');
  out.put(name);
  out.put(empty ? "/>\n" : ">\n");
}

// A section that announces how many entries it holds.
void OpenCounted(OutBuffer& out, const char* name, size_t count) {
  if (count == 0) return Open(out, name, true);
  out.put('<');
  out.put(name);
  PutAttribute(out, kCount, count);
  out.put(">\n");
}

void Close(OutBuffer& out, const char* name) {
  out.put("</");
  out.put(name);
  out.put(">\n");
}

// The rows are rendered a batch at a time, each batch in pieces on several
// threads; while the sink takes one batch the next is being rendered, so a
// data file is written as fast as the slower of the two and the whole
// rendering is never held at once. Two batches are held (the one being
// written and the next), some 15 MiB at most: small beside the table, so
// that a save adds little to the memory the program already holds, and
// still few enough that the threads' start and the wait for the slowest at
// the end of each batch cost little on a busy machine.
constexpr size_t kRowsPerPiece = 8192;
constexpr size_t kRowsPerBatch = 8 * kRowsPerPiece;
// Short parts (the head, the change log) are handed on at about this size.
constexpr size_t kPartBytes = 1 << 20;

// Gathers short parts and hands them to the sink in blocks.
class SinkBuffer {
 public:
  explicit SinkBuffer(const PacketSink& sink) : sink_(sink) { text_.reserve(kPartBytes + (1 << 15)); }
  std::string& text() { return text_; }
  // Hands the gathered bytes on once there are enough (or `all`).
  bool pass(bool all) {
    if (text_.empty() || (!all && text_.size() < kPartBytes)) return true;
    const bool go_on = sink_(text_);
    text_.clear();
    return go_on;
  }

 private:
  const PacketSink& sink_;
  std::string text_;
};

void PutRow(OutBuffer& o, const TableData& table, ds_row row, const std::vector<std::string>& cell_names,
            bool ascii_only) {
  o.put('<');
  o.put(kRow);
  if (const unsigned status = table.status(row)) PutAttribute(o, kStatus, status);
  const TableData::RowCells cells = table.cells(row);
  for (int c = 0; c < static_cast<int>(cell_names.size()); ++c) {
    if (cells.is_null(c)) continue;
    AppendTextAttribute(o, cell_names[static_cast<size_t>(c)], cells.text(c), ascii_only);
  }
  o.put("/>\n");
}

// The rows [first, first + count) rendered into `pieces`, one a thread.
void RenderBatch(const TableData& table, size_t first, size_t count, const std::vector<std::string>& cell_names,
                 bool ascii_only, std::vector<std::string>& pieces) {
  // The pieces handed back from the last batch keep their room.
  pieces.resize(PieceCount(count, kRowsPerPiece));
  RunPieces(count, pieces.size(), [&](size_t begin, size_t end, size_t chunk) {
    std::string& piece = pieces[chunk];
    piece.clear();
    size_t text = 0;
    for (size_t r = first + begin; r < first + end; ++r) {
      const TableData::RowCells cells = table.cells(static_cast<ds_row>(r));
      for (int c = 0; c < static_cast<int>(cell_names.size()); ++c) text += cells.text(c).size();
    }
    // A close upper guess: the text with room for references, the markup.
    piece.reserve(text + text / 2 + (end - begin) * (24 + 8 * cell_names.size()));
    OutBuffer o(piece);
    for (size_t r = first + begin; r < first + end; ++r) PutRow(o, table, static_cast<ds_row>(r), cell_names, ascii_only);
  });
}

// Hands the rows to the sink batch by batch, rendering the next batch on
// other threads meanwhile. False when the sink stopped.
bool PassRows(const TableData& table, const std::vector<std::string>& cell_names, bool ascii_only,
              const PacketSink& sink) {
  const size_t rows = table.row_count();
  std::vector<std::string> ready, next;
  RenderBatch(table, 0, std::min(rows, kRowsPerBatch), cell_names, ascii_only, ready);
  for (size_t first = 0; first < rows; first += kRowsPerBatch) {
    const size_t following = first + kRowsPerBatch;
    const auto render_following = [&] {
      RenderBatch(table, following, std::min(rows - following, kRowsPerBatch), cell_names, ascii_only, next);
    };
    std::future<void> rendering;
    bool render_here = false;
    if (following < rows) {
      try {
        rendering = std::async(std::launch::async, render_following);
      } catch (const std::system_error&) {
        render_here = true;  // no thread to be had: the batches take turns
      }
    }
    bool go_on = true;
    for (const std::string& piece : ready) {
      if (go_on && !piece.empty()) go_on = sink(piece);
    }
    if (rendering.valid()) rendering.get();  // rethrows what the rendering threw
    if (!go_on) return false;
    if (render_here) render_following();
    std::swap(ready, next);
  }
  return true;
}

}  // namespace

Status RenderXmlPacketInPieces(const TableData& table, bool ascii_only, const PacketSink& sink) {
  for (const LogEntry& e : table.log) {
    if (e.kind != DS_LOG_INSERT && e.kind != DS_LOG_MODIFY && e.kind != DS_LOG_DELETE) {
      return Status::Internal("the change log holds an entry of unknown kind " + std::to_string(e.kind));
    }
  }
  const size_t rows = table.row_count();
  const int columns = table.column_count();
  const auto stopped = [] { return Status::Stopped("The receiver of the rendering stopped it"); };

  SinkBuffer part(sink);
  {
    OutBuffer o(part.text());
    o.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
    o.put(kRoot);
    o.put(' ');
    o.put(kVersion);
    o.put("=\"");
    o.put(kFormatVersion);
    o.put("\">\n");

    Open(o, kColumns, table.columns.empty());
    for (const Column& c : table.columns) PutColumn(o, c, ascii_only);
    if (!table.columns.empty()) Close(o, kColumns);

    Open(o, kParams, table.params.empty());
    for (const Param& p : table.params) PutParam(o, p, ascii_only);
    if (!table.params.empty()) Close(o, kParams);
    OpenCounted(o, kRows, rows);
  }
  if (!part.pass(true)) return stopped();

  // Cell attribute names, made once.
  std::vector<std::string> cell_names(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) cell_names[static_cast<size_t>(c)] = kCellPrefix + std::to_string(c);
  if (!PassRows(table, cell_names, ascii_only, sink)) return stopped();

  {
    OutBuffer o(part.text());
    if (rows != 0) Close(o, kRows);
    OpenCounted(o, kLog, table.log.size());
    for (const LogEntry& e : table.log) {
      PutLogEntry(o, e);
      if (part.text().size() >= kPartBytes) {
        o.flush();
        if (!part.pass(false)) return stopped();
      }
    }
    if (!table.log.empty()) Close(o, kLog);
    Close(o, kRoot);
  }
  if (!part.pass(true)) return stopped();
  return Status::Ok();
}

Status RenderXmlPacket(const TableData& table, bool ascii_only, std::string& out) {
  out.clear();
  // A close upper guess, so that the output grows once: the text with room
  // for references, the markup of each row, cell and log entry.
  const size_t text = table.text_bytes();
  out.reserve(text + text / 2 + table.row_count() * (24 + 8 * static_cast<size_t>(table.column_count())) +
              table.log.size() * 32 + (table.columns.size() + table.params.size()) * 128 + 4096);
  return RenderXmlPacketInPieces(
      table, ascii_only,
      [&out](std::string_view piece) {
        out.append(piece.data(), piece.size());
        return true;
      });
}

}  // namespace ds
