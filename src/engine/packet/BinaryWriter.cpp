// The binary writer runs one routine twice: once into a counter, which
// checks every limit of the format and finds the packet's size and the
// bytes of its texts, then into the output: either a string allocated once
// at that size, through a cursor that refuses to write past its end, or a
// block of fixed size that is handed to a sink whenever it fills, so that a
// packet written to a file is never held whole.
#include "BinaryWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "BinaryFormat.h"

namespace ds {

namespace {

using namespace binary;

using BlockSink = std::function<bool(std::string_view)>;

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// The first pass: only adds up what would be written.
class Counter {
 public:
  void u8(uint8_t) { size_ += 1; }
  void u16(uint16_t) { size_ += 2; }
  void u32(uint32_t) { size_ += 4; }
  void bytes(const void*, size_t n) { size_ += n; }
  // A cell's text: counted apart too, for the header that announces it.
  void cell_text(const void* data, size_t n) {
    bytes(data, n);
    text_bytes_ += n;
  }

  uint64_t size() const { return size_; }
  uint64_t text_bytes() const { return text_bytes_; }
  bool stopped() const { return false; }

 private:
  uint64_t size_ = 0;
  uint64_t text_bytes_ = 0;
};

// The second pass: little-endian into [begin, end). A write that would pass
// the end writes nothing and marks the cursor as overrun.
class Cursor {
 public:
  Cursor(unsigned char* begin, unsigned char* end) : p_(begin), end_(end) {}

  void u8(uint8_t v) {
    if (!room(1)) return;
    *p_++ = v;
  }
  void u16(uint16_t v) {
    if (!room(2)) return;
    p_[0] = static_cast<unsigned char>(v);
    p_[1] = static_cast<unsigned char>(v >> 8);
    p_ += 2;
  }
  void u32(uint32_t v) {
    if (!room(4)) return;
    p_[0] = static_cast<unsigned char>(v);
    p_[1] = static_cast<unsigned char>(v >> 8);
    p_[2] = static_cast<unsigned char>(v >> 16);
    p_[3] = static_cast<unsigned char>(v >> 24);
    p_ += 4;
  }
  void bytes(const void* data, size_t n) {
    if (!room(n)) return;
    if (n) std::memcpy(p_, data, n);
    p_ += n;
  }
  void cell_text(const void* data, size_t n) { bytes(data, n); }

  // Whether every byte went in and the output is full.
  bool filled() const { return !overrun_ && p_ == end_; }
  bool stopped() const { return overrun_; }

 private:
  // Whether `n` more bytes fit; a write that would pass the end marks the
  // cursor as overrun and writes nothing.
  bool room(size_t n) {
    if (__builtin_expect(n <= static_cast<size_t>(end_ - p_), 1)) return true;
    overrun_ = true;
    return false;
  }

  unsigned char* p_;
  unsigned char* const end_;
  bool overrun_ = false;
};

// The second pass in pieces: little-endian into a block that is handed to
// the sink each time it fills, and reused. Once the sink has stopped the
// rendering, nothing more is written.
class BlockWriter {
 public:
  explicit BlockWriter(const BlockSink& sink) : sink_(sink) { block_.resize(kBlockBytes); }

  void u8(uint8_t v) {
    unsigned char b[1] = {v};
    bytes(b, 1);
  }
  void u16(uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    bytes(b, 2);
  }
  void u32(uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    bytes(b, 4);
  }
  void bytes(const void* data, size_t n) {
    const unsigned char* from = static_cast<const unsigned char*>(data);
    while (n > 0 && !stopped_) {
      if (used_ == block_.size()) hand_on();
      const size_t part = std::min(n, block_.size() - used_);
      std::memcpy(&block_[used_], from, part);
      used_ += part;
      from += part;
      n -= part;
    }
  }
  void cell_text(const void* data, size_t n) { bytes(data, n); }

  // Hands what is left to the sink; false when the sink stopped.
  bool finish() {
    if (used_ > 0 && !stopped_) hand_on();
    return !stopped_;
  }
  bool stopped() const { return stopped_; }
  uint64_t written() const { return written_; }

 private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  void hand_on() {
    written_ += used_;
    if (!sink_(std::string_view(block_.data(), used_))) stopped_ = true;
    used_ = 0;
  }

  const BlockSink& sink_;
  std::string block_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  bool stopped_ = false;
};

uint8_t LogKind(int kind) {
  switch (kind) {
    case DS_LOG_INSERT: return kLogInsert;
    case DS_LOG_MODIFY: return kLogModify;
    case DS_LOG_DELETE: return kLogDelete;
  }
  return 0;
}

template <typename Out>
void PutText(Out& w, const std::string& s) {
  w.u32(static_cast<uint32_t>(s.size()));
  w.bytes(s.data(), s.size());
}

// The whole packet into `w`, `text_bytes` announced before the rows (the
// counter's pass may announce any value: it counts only the field's size).
template <typename Out>
Status WritePacket(const TableData& table, uint64_t text_bytes, Out& w) {
  const size_t columns = table.columns.size();
  const size_t rows = table.row_count();
  if (rows > kMax32 || text_bytes > kMax32 || table.log.size() > kMax32)
    return Status::Internal("the table is too large for a binary packet");

  w.bytes(kMagic, sizeof kMagic);
  w.u16(kVersion);
  w.u32(static_cast<uint32_t>(columns));
  for (const Column& c : table.columns) {
    if (c.type != DS_TYPE_STRING || c.width < 0 || c.width > 0xFFFF || c.attributes > 0xFF ||
        c.name.size() > kMax32)
      return Status::Internal("column '" + c.name + "' cannot be written to a binary packet");
    PutText(w, c.name);
    w.u8(kTypeString);
    w.u16(static_cast<uint16_t>(c.width));
    w.u8(static_cast<uint8_t>(c.attributes));
  }
  w.u32(static_cast<uint32_t>(table.params.size()));
  for (const Param& p : table.params) {
    if (p.name.size() > kMax32 || p.value.size() > kMax32)
      return Status::Internal("parameter '" + p.name + "' is too long for a binary packet");
    PutText(w, p.name);
    PutText(w, p.value);
    w.u8(p.is_true_boolean ? 1 : 0);
  }
  w.u32(static_cast<uint32_t>(rows));
  w.u32(static_cast<uint32_t>(text_bytes));
  for (size_t r = 0; r < rows && !w.stopped(); ++r) {
    const ds_row row = static_cast<ds_row>(r);
    w.u8(static_cast<uint8_t>(table.status(row)));
    const TableData::RowCells cells = table.cells(row);
    for (size_t c = 0; c < columns; ++c) {
      if (cells.is_null(static_cast<int>(c))) {
        w.u16(kNullCell);
        continue;
      }
      const std::string_view t = cells.text(static_cast<int>(c));
      if (t.size() >= kNullCell)
        return Status::Internal("a text of " + std::to_string(t.size()) + " bytes is too long for a binary packet");
      w.u16(static_cast<uint16_t>(t.size()));
      w.cell_text(t.data(), t.size());
    }
  }
  w.u32(static_cast<uint32_t>(table.log.size()));
  for (const LogEntry& e : table.log) {
    if (w.stopped()) break;
    const uint8_t kind = LogKind(e.kind);
    if (kind == 0) return Status::Internal("the change log holds an entry of unknown kind " + std::to_string(e.kind));
    w.u8(kind);
    w.u32(e.row);
    if (e.kind == DS_LOG_MODIFY) w.u32(e.replaced);
  }
  return Status::Ok();
}

}  // namespace

Status RenderBinaryPacket(const TableData& table, std::string& out) {
  Counter counter;
  if (Status counted = WritePacket(table, 0, counter); !counted.ok()) return counted;
  if (counter.size() > out.max_size()) return Status::Internal("the table is too large for a binary packet");
  out.resize(static_cast<size_t>(counter.size()));
  unsigned char* begin = reinterpret_cast<unsigned char*>(&out[0]);
  Cursor cursor(begin, begin + out.size());
  if (Status written = WritePacket(table, counter.text_bytes(), cursor); !written.ok()) return written;
  // Both passes ran the same routine over the same table.
  if (!cursor.filled()) return Status::Internal("the binary packet came out another size than counted");
  return Status::Ok();
}

Status RenderBinaryPacketInPieces(const TableData& table, const BlockSink& sink) {
  Counter counter;
  if (Status counted = WritePacket(table, 0, counter); !counted.ok()) return counted;
  BlockWriter out(sink);
  if (Status written = WritePacket(table, counter.text_bytes(), out); !written.ok()) return written;
  if (!out.finish()) return Status::Stopped("The receiver of the rendering stopped it");
  if (out.written() != counter.size()) return Status::Internal("the binary packet came out another size than counted");
  return Status::Ok();
}

}  // namespace ds
