// The binary reader walks the packet once with a cursor that knows how many
// bytes remain. Every count is bounded by those bytes (times the fewest bytes
// one item can take) before anything is reserved, so a short packet that
// claims billions of rows is refused at once.
#include "BinaryReader.h"

#include <cstring>
#include <vector>

#include "BinaryFormat.h"
#include "PacketChecks.h"
#include "Utf8Scan.h"

namespace ds {

namespace {

using namespace binary;

// Walks the packet front to back with one cursor, p_, that only moves forward. A step that fails
// stores its reason in failure_ and returns false, and its callers pass that false straight up to
// read(). An object serves for one packet: read() leaves the cursor advanced and moves the failure
// out.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length, TableData& out)
      : begin_(bytes), p_(bytes), end_(bytes + length), out_(out) {}

  Status read() {
    // The order is the packet's own layout, and && stops at the first failure, so the message kept
    // is the first one. Rows can't be read before columns, because the column count fixes how many
    // cells a row has. CheckLog comes last, when both the rows and the log are in the table.
    if (read_header() && read_columns() && read_params() && read_rows() && read_log() && read_end())
      return packet::CheckLog(out_);
    return std::move(failure_);
  }

 private:
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

  bool truncated(const char* what, size_t needed) {
    return fail(std::string("the packet ends inside ") + what + " at byte " + std::to_string(offset()) +
                " (" + std::to_string(needed) + " bytes needed, " + std::to_string(remaining()) + " left)");
  }

  bool take(size_t n, const char* what, const uint8_t*& out) {
    // Compares sizes instead of testing p_ + n against end_: n can come from the packet, and a
    // pointer formed far past the end is undefined behaviour.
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
    // The low byte comes first, whatever the host's byte order or the alignment: 0x34 0x12 reads
    // as 0x1234.
    v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return true;
  }
  bool u32(uint32_t& v, const char* what) {
    if (remaining() < 4) return truncated(what, 4);
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
        (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
    p_ += 4;
    return true;
  }
  bool text(std::string& out, const char* what) {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    // take() checks the claimed length against the remaining bytes before assign() allocates
    // anything for it.
    if (!u32(length, what) || !take(length, what, bytes)) return false;
    out.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  // A count of items that take at least `min_bytes` each must fit in what remains.
  bool count(uint32_t& n, size_t min_bytes, const char* what) {
    if (!u32(n, what)) return false;
    // Divides rather than multiplying n by min_bytes, which could overflow where size_t is 32
    // bits. With 20 bytes left and 8 per column, 2 columns pass and 3 are refused. Passing proves
    // only that the smallest items would fit, so the reads that follow still check their own
    // bytes.
    if (n > remaining() / min_bytes) {
      return fail(std::string(what) + " " + std::to_string(n) + " does not fit in the " +
                  std::to_string(remaining()) + " bytes that follow it");
    }
    return true;
  }
  // Returns false so that a step can record its reason and leave in one statement.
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
      // Only the message of the failed check is kept; fail() wraps it as a bad packet. The check
      // has to run before push_back, which moves the column's name away.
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
      // Refuses other values instead of treating them as true, so a flag of 2 is an error.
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
    // A row takes at least its status byte and one length per cell: with 3 columns that is 1 + 2 *
    // 3 = 7 bytes, so 70 remaining bytes allow at most 10 rows. The status byte keeps the divisor
    // above zero even when there are no columns.
    if (!count(rows, kMinRowBytes + kMinCellBytes * columns, "the row count") ||
        !u32(text_bytes, "the text byte count"))
      return false;
    if (text_bytes > remaining())
      return fail("the text byte count " + std::to_string(text_bytes) + " does not fit in the " +
                  std::to_string(remaining()) + " bytes that follow it");
    out_.reserve(rows, text_bytes);

    std::vector<ds_value> values(columns);
    // One string per column, reused from row to row. The stored text of a cell may lie in its
    // scratch string, so sharing one string would let a later cell overwrite an earlier one before
    // append_row sees the row.
    std::vector<std::string> scratch(columns);
    // 64 bits wide, so that adding a cell to a total near the 32-bit limit can't wrap and slip
    // under text_bytes.
    uint64_t text_seen = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t status = 0;
      if (!u8(status, "a row status")) return false;
      if (Status s = packet::CheckStatus(status); !s.ok()) return fail("row " + std::to_string(r) + ": " + s.message());
      for (size_t c = 0; c < columns; ++c) {
        uint16_t length = 0;
        if (!u16(length, "a cell length")) return false;
        // A null cell has no text bytes and adds nothing to text_seen. A length of 0 is different:
        // it gives an empty text that is not null.
        if (length == kNullCell) {
          values[c] = ds_value{nullptr, 0, 1};
          continue;
        }
        const uint8_t* bytes = nullptr;
        if (!take(length, "a cell text", bytes)) return false;
        // Counts the bytes as they stand in the packet, before StoredCellText decides what is
        // stored.
        text_seen += length;
        if (text_seen > text_bytes)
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
      // Reached only when every cell of the row has passed, so a failure part way leaves whole
      // rows in the table.
      out_.append_row(values.data(), status);
    }
    // Too much text was already refused cell by cell, so this catches too little: 8 bytes found
    // where 10 were announced.
    if (text_seen != text_bytes)
      return fail("the rows hold " + std::to_string(text_seen) + " bytes of text, not the " +
                  std::to_string(text_bytes) + " the packet announces");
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
      // Only a modify entry carries a second row number, making it 9 bytes instead of 5; for the
      // other kinds, replaced repeats row.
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
          // An unknown kind can't be skipped, since the kind decides how long the entry is.
          return fail("change log entry " + std::to_string(i) + " has the unknown kind " +
                      std::to_string(kind));
      }
      out_.log.push_back(entry);
    }
    return true;
  }

  bool read_end() {
    if (remaining() != 0)
      return fail(std::to_string(remaining()) + " bytes follow the end of the packet at byte " +
                  std::to_string(offset()));
    return true;
  }

  // The packet's bytes are borrowed, not copied, and must stay in place until read() returns.
  // begin_ serves only to give offsets in messages.
  const uint8_t* const begin_;
  const uint8_t* p_;
  const uint8_t* const end_;
  TableData& out_;
  Status failure_;  // what read() returns when a step fails
};

}  // namespace

Status ReadBinaryPacket(const uint8_t* bytes, size_t length, TableData& out) {
  // The reader appends to the table and never empties it, which is why `out` must arrive cleared.
  return Reader(bytes, length, out).read();
}

}  // namespace ds
