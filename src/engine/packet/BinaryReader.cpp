// The binary reader walks the packet once with a cursor that knows how many
// bytes remain. Every count is bounded by those bytes (times the fewest bytes
// one item can take) before anything is reserved, so a short packet that
// claims billions of rows is refused at once.
#include "BinaryReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BinaryFormat.h"
#include "PacketChecks.h"
#include "Parallel.h"
#include "Utf8Scan.h"

namespace ds {

namespace {

using namespace binary;

// Below this many rows a packet is read on the calling thread alone.
constexpr uint32_t kParallelRows = 65536;
// Handed to UrgentPieceCount as the fewest rows worth a piece. At the threshold of 65536 rows this
// size makes two pieces, the fewest that read_rows_in_parallel accepts.
constexpr size_t kMinRowsPerPiece = 32768;

// Each step returns true to go on, or records its message through fail() and returns false.
// Callers pass that false straight up, so the first failure ends the reading and its message is
// the one reported. The packet bytes and the table are borrowed, and both must outlive the reader.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length, TableData& out) : Reader(bytes, bytes, bytes + length, out) {}

  // The steps run in the order the parts lie in the packet, and && stops at the first that fails.
  // CheckLog comes last because it is given the whole table, rows and log included. failure_ is
  // moved out, so a Reader serves for one read.
  Status read() {
    if (read_header() && read_columns() && read_params() && read_rows() && read_log() && read_end())
      return packet::CheckLog(out_);
    return std::move(failure_);
  }

 private:
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  // Counted from begin_, the start of the packet, so a reader that starts at a later run of rows
  // still reports positions in the whole packet.
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

  // Called before the cursor moves, so the offset is that of the item that does not fit.
  bool truncated(const char* what, size_t needed) {
    return fail(std::string("the packet ends inside ") + what + " at byte " + std::to_string(offset()) +
                " (" + std::to_string(needed) + " bytes needed, " + std::to_string(remaining()) + " left)");
  }

  bool take(size_t n, const char* what, const uint8_t*& out) {
    // Compares sizes instead of forming p_ + n, which could point past the buffer when a packet
    // claims a huge length. `out` points into the packet; nothing is copied.
    if (remaining() < n) return truncated(what, n);
    out = p_;
    p_ += n;
    return true;
  }
  bool u8(uint8_t& v, const char* what) {
    if (remaining() < 1) return truncated(what, 1);
    v = *p_++;
    return true;
  }
  bool u16(uint16_t& v, const char* what) {
    if (remaining() < 2) return truncated(what, 2);
    // The low byte comes first: the bytes 34 12 (hex) give 0x1234.
    v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return true;
  }
  bool u32(uint32_t& v, const char* what) {
    if (remaining() < 4) return truncated(what, 4);
    // Each byte is widened to uint32_t before its shift; left as an int, a high byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
        (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
    p_ += 4;
    return true;
  }
  bool text(std::string& out, const char* what) {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    // take() checks the claimed length against the bytes left before assign() allocates, so a
    // false length costs no memory.
    if (!u32(length, what) || !take(length, what, bytes)) return false;
    out.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  // A count of items that take at least `min_bytes` each must fit in what remains.
  bool count(uint32_t& n, size_t min_bytes, const char* what) {
    if (!u32(n, what)) return false;
    // Dividing avoids the overflow that n * min_bytes could meet. With 20 bytes left and 8 bytes
    // per column, 20 / 8 = 2, so a count of 3 is refused.
    if (n > remaining() / min_bytes) {
      return fail(std::string(what) + " " + std::to_string(n) + " does not fit in the " +
                  std::to_string(remaining()) + " bytes that follow it");
    }
    return true;
  }
  bool fail(std::string message) {
    failure_ = Status::BadPacket(std::move(message));
    return false;
  }

  bool read_header() {
    const uint8_t* magic = nullptr;
    if (!take(sizeof kMagic, "the signature", magic)) return false;
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return fail("the binary signature is wrong");
    uint16_t version = 0;
    if (!u16(version, "the version")) return false;
    if (version != kVersion) return fail("version " + std::to_string(version) + " is not supported");
    return true;
  }

  bool read_columns() {
    uint32_t n = 0;
    if (!count(n, kMinColumnBytes, "the column count")) return false;
    out_.columns.reserve(n);
    // One set serves the whole loop, so each check can see the names accepted before it.
    packet::NameSet names;
    for (uint32_t i = 0; i < n; ++i) {
      Column column;
      uint8_t type = 0, attributes = 0;
      uint16_t width = 0;
      if (!text(column.name, "a column name") || !u8(type, "a column type") ||
          !u16(width, "a column width") || !u8(attributes, "column attributes"))
        return false;
      if (type != kTypeString)
        return fail("column " + packet::Quoted(column.name) + " has the unknown type code " +
                    std::to_string(type));
      column.type = DS_TYPE_STRING;
      column.width = width;
      column.attributes = attributes;
      // Only the message of the check is kept: fail() wraps it anew as a bad packet status.
      if (Status s = packet::CheckColumn(column, names); !s.ok()) return fail(s.message());
      out_.columns.push_back(std::move(column));
    }
    return true;
  }

  bool read_params() {
    uint32_t n = 0;
    if (!count(n, kMinParamBytes, "the parameter count")) return false;
    out_.params.reserve(n);
    packet::NameSet names;
    for (uint32_t i = 0; i < n; ++i) {
      Param param;
      uint8_t flag = 0;
      if (!text(param.name, "a parameter name") || !text(param.value, "a parameter value") ||
          !u8(flag, "a parameter flag"))
        return false;
      if (flag > 1)
        return fail("parameter " + packet::Quoted(param.name) + " has the flag " +
                    std::to_string(flag) + ", not 0 or 1");
      param.is_true_boolean = flag == 1;
      if (Status s = packet::CheckParam(param, names); !s.ok()) return fail(s.message());
      out_.params.push_back(std::move(param));
    }
    return true;
  }

  bool read_rows() {
    const size_t columns = out_.columns.size();
    uint32_t rows = 0, text_bytes = 0;
    // The least size of a row depends on the columns, so these must have been read already. With 3
    // columns a row takes at least 1 + 2 * 3 = 7 bytes, and 70 remaining bytes allow at most 10
    // rows.
    if (!count(rows, kMinRowBytes + kMinCellBytes * columns, "the row count") ||
        !u32(text_bytes, "the text byte count"))
      return false;
    if (text_bytes > remaining())
      return fail("the text byte count " + std::to_string(text_bytes) + " does not fit in the " +
                  std::to_string(remaining()) + " bytes that follow it");
    // A large packet is read on several threads, a run of rows into a part
    // of its own on each; should any part meet a fault, the rows are read
    // again here in order, which finds the first fault and says where.
    if (rows >= kParallelRows && read_rows_in_parallel(rows, text_bytes)) return true;
    // A parallel attempt that returned false has changed neither out_ nor p_, so this reading
    // starts again at the first row.
    out_.reserve(rows, text_bytes);
    return read_row_run(0, rows, text_bytes) && all_text_read(text_bytes);
  }

  // Reads `rows` rows numbered from `first` into out_, their texts adding
  // to text_seen_ up to `text_bytes`.
  bool read_row_run(uint32_t first, uint32_t rows, uint32_t text_bytes) {
    const size_t columns = out_.columns.size();
    std::vector<ds_value> values(columns);
    // One string per column, reused from row to row: the values of a row must all stay readable
    // until append_row takes them, so the cells cannot share a buffer.
    std::vector<std::string> scratch(columns);
    // Rows keep their number in the whole packet even within a run, so messages name the same row
    // whichever reader meets it.
    for (uint32_t r = first; r < first + rows; ++r) {
      uint8_t status = 0;
      if (!u8(status, "a row status")) return false;
      if (Status s = packet::CheckStatus(status); !s.ok()) return fail("row " + std::to_string(r) + ": " + s.message());
      for (size_t c = 0; c < columns; ++c) {
        uint16_t length = 0;
        if (!u16(length, "a cell length")) return false;
        // A null cell has no text bytes after its length. A length of 0 is not null: it goes on
        // below as an empty text.
        if (length == kNullCell) {
          values[c] = ds_value{nullptr, 0, 1};
          continue;
        }
        const uint8_t* bytes = nullptr;
        if (!take(length, "a cell text", bytes)) return false;
        // Counts the bytes as they lie in the packet, not those of `stored`, because the announced
        // total covers the packet's own text.
        text_seen_ += length;
        if (text_seen_ > text_bytes)
          return fail("row " + std::to_string(r) + " goes past the text byte count " +
                      std::to_string(text_bytes));
        const char* chars = reinterpret_cast<const char*>(bytes);
        const TextScan scan = ScanUtf8(chars, length);
        std::string_view stored;
        if (!scan.valid || scan.has_nul)
          return fail("row " + std::to_string(r) + ": the text of column " +
                      packet::Quoted(out_.columns[c].name) +
                      (scan.valid ? " holds a NUL character" : " is not valid UTF-8"));
        if (Status s = packet::StoredCellText(std::string_view(chars, length), scan.code_points,
                                              out_.columns[c], scratch[c], stored);
            !s.ok())
          return fail("row " + std::to_string(r) + ": " + s.message());
        values[c] = ds_value{stored.data(), stored.size(), 0};
      }
      out_.append_row(values.data(), status);
    }
    return true;
  }

  // read_row_run already stops at a surplus, so this catches a shortfall, such as 10 bytes
  // announced and 7 found.
  bool all_text_read(uint32_t text_bytes) {
    if (text_seen_ != text_bytes)
      return fail("the rows hold " + std::to_string(text_seen_) + " bytes of text, not the " +
                  std::to_string(text_bytes) + " the packet announces");
    return true;
  }

  // Where a run of rows begins, and the text its rows hold.
  struct RowRun {
    const uint8_t* begin = nullptr;
    uint32_t first = 0, rows = 0;
    // Both the reservation for the run's part and the limit for its reader, whose text_seen_
    // starts at 0.
    uint32_t text_bytes = 0;
  };

  // Cuts `rows` rows into `pieces` runs by walking only the cells' lengths.
  // False when the rows do not fit the bytes or their texts the count
  // (the reading in order then says how).
  bool find_runs(uint32_t rows, uint32_t text_bytes, size_t pieces, std::vector<RowRun>& runs) const {
    const size_t columns = out_.columns.size();
    // Walks with its own pointer and leaves p_ at the first row, where a reading in order must
    // begin.
    const uint8_t* p = p_;
    uint64_t text = 0;
    runs.assign(pieces, RowRun{});
    for (size_t piece = 0; piece < pieces; ++piece) {
      RowRun& run = runs[piece];
      run.begin = p;
      // Both bounds come from the same formula, so the runs meet without gap or overlap: 10 rows
      // in 3 pieces start at 0, 3 and 6 and hold 3, 3 and 4 rows. The product is taken in 64 bits
      // because rows * pieces can exceed 32.
      run.first = static_cast<uint32_t>(uint64_t{rows} * piece / pieces);
      run.rows = static_cast<uint32_t>(uint64_t{rows} * (piece + 1) / pieces) - run.first;
      const uint64_t text_before = text;
      for (uint32_t r = 0; r < run.rows; ++r) {
        if (end_ - p < 1) return false;
        ++p;
        for (size_t c = 0; c < columns; ++c) {
          if (end_ - p < 2) return false;
          const auto length = static_cast<uint16_t>(p[0] | (p[1] << 8));
          p += 2;
          if (length == kNullCell) continue;
          if (static_cast<size_t>(end_ - p) < length) return false;
          p += length;
          text += length;
        }
      }
      // Checked after each run, which keeps `text` within 32 bits and so makes the narrowing below
      // lossless.
      if (text > text_bytes) return false;
      run.text_bytes = static_cast<uint32_t>(text - text_before);
    }
    // Demands the exact total, which is why the parallel path does without all_text_read.
    return text == text_bytes;
  }

  bool read_rows_in_parallel(uint32_t rows, uint32_t text_bytes) {
    const size_t pieces = UrgentPieceCount(rows, kMinRowsPerPiece);
    // False here means only that the rows are to be read in order; no failure is recorded.
    if (pieces < 2) return false;
    std::vector<RowRun> runs;
    if (!find_runs(rows, text_bytes, pieces, runs)) return false;
    std::vector<TableData> parts(pieces);
    // char and not bool: std::vector<bool> packs its elements into shared bytes, and threads
    // setting neighbouring ones would race.
    std::vector<char> read(pieces, 0);
    const uint8_t* rows_end = nullptr;
    RunPieces(pieces, pieces, [&](size_t piece, size_t, size_t) {
      const RowRun& run = runs[piece];
      // The last run is bounded by the end of the packet, since find_runs does not record where
      // the rows stop. Its reader halts after run.rows rows, and its cursor then marks the start
      // of the change log.
      const uint8_t* const run_end = piece + 1 < pieces ? runs[piece + 1].begin : end_;
      TableData& part = parts[piece];
      // read_row_run takes the column count, widths and names from its own table, so each part
      // needs the descriptions before its first row.
      part.columns = out_.columns;
      // The parts' memory is first written here, each on its own thread.
      part.reserve(run.rows, run.text_bytes);
      Reader reader(begin_, run.begin, run_end, part);
      read[piece] = reader.read_row_run(run.first, run.rows, run.text_bytes) ? 1 : 0;
      if (piece + 1 == pieces) rows_end = reader.p_;
    });
    if (!std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; })) return false;
    // The parts are joined in piece order, which is row order. This and the cursor's move wait
    // until every piece has succeeded, so a failed attempt leaves nothing behind.
    out_.append_parts(parts);
    p_ = rows_end;
    return true;
  }

  bool read_log() {
    uint32_t n = 0;
    if (!count(n, kMinLogBytes, "the change log count")) return false;
    out_.log.reserve(WithRoomToGrow(n));
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t kind = 0;
      uint32_t row = 0, replaced = 0;
      if (!u8(kind, "a change log entry") || !u32(row, "a change log entry")) return false;
      LogEntry entry;
      entry.row = row;
      // An insertion or deletion names its own row as `replaced`, as ds_log_entry promises; only a
      // modification reads a second row number, taking 9 bytes instead of 5.
      entry.replaced = row;
      switch (kind) {
        case kLogInsert: entry.kind = DS_LOG_INSERT; break;
        case kLogDelete: entry.kind = DS_LOG_DELETE; break;
        case kLogModify:
          entry.kind = DS_LOG_MODIFY;
          if (!u32(replaced, "a change log entry")) return false;
          entry.replaced = replaced;
          break;
        default:
          return fail("change log entry " + std::to_string(i) + " has the unknown kind " +
                      std::to_string(kind));
      }
      out_.log.push_back(entry);
    }
    return true;
  }

  bool read_end() {
    // Bytes left over after the log make the packet invalid; they are not ignored.
    if (remaining() != 0)
      return fail(std::to_string(remaining()) + " bytes follow the end of the packet at byte " +
                  std::to_string(offset()));
    return true;
  }

  // A reader of the bytes [at, end) of the packet that starts at `begin`.
  Reader(const uint8_t* begin, const uint8_t* at, const uint8_t* end, TableData& out)
      : begin_(begin), p_(at), end_(end), out_(out) {}

  const uint8_t* const begin_;
  const uint8_t* p_;
  const uint8_t* const end_;
  TableData& out_;
  Status failure_;  // what read() returns when a step fails
  uint64_t text_seen_ = 0;  // the rows' text bytes read so far
};

}  // namespace

Status ReadBinaryPacket(const uint8_t* bytes, size_t length, TableData& out) {
  return Reader(bytes, length, out).read();
}

}  // namespace ds
