// The binary writer sizes the packet exactly first, so the output is
// allocated once and filled through a plain pointer.
#include "BinaryWriter.h"

#include <cassert>
#include <cstring>

#include "BinaryFormat.h"

namespace ds {

namespace {

using namespace binary;

class Writer {
 public:
  explicit Writer(char* p) : p_(reinterpret_cast<unsigned char*>(p)) {}
  void u8(uint8_t v) { *p_++ = v; }
  void u16(uint16_t v) {
    p_[0] = static_cast<unsigned char>(v);
    p_[1] = static_cast<unsigned char>(v >> 8);
    p_ += 2;
  }
  void u32(uint32_t v) {
    p_[0] = static_cast<unsigned char>(v);
    p_[1] = static_cast<unsigned char>(v >> 8);
    p_[2] = static_cast<unsigned char>(v >> 16);
    p_[3] = static_cast<unsigned char>(v >> 24);
    p_ += 4;
  }
  void bytes(const void* data, size_t n) {
    if (n) std::memcpy(p_, data, n);
    p_ += n;
  }
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  const unsigned char* position() const { return p_; }

 private:
  unsigned char* p_;
};

uint8_t LogKind(int kind) {
  switch (kind) {
    case DS_LOG_INSERT: return kLogInsert;
    case DS_LOG_MODIFY: return kLogModify;
    case DS_LOG_DELETE: return kLogDelete;
  }
  return 0;
}

}  // namespace

Status RenderBinaryPacket(const TableData& table, std::string& out) {
  constexpr uint64_t kMax32 = 0xFFFFFFFFu;
  const size_t columns = table.columns.size();
  const size_t rows = table.row_count();

  uint64_t size = sizeof kMagic + 2;
  size += 4;
  for (const Column& c : table.columns) {
    if (c.type != DS_TYPE_STRING || c.width < 0 || c.width > 0xFFFF || c.attributes > 0xFF ||
        c.name.size() > kMax32) {
      return Status(DS_EINTERNAL, "column '" + c.name + "' cannot be written to a binary packet");
    }
    size += 4 + c.name.size() + 1 + 2 + 1;
  }
  size += 4;
  for (const Param& p : table.params) {
    if (p.name.size() > kMax32 || p.value.size() > kMax32) {
      return Status(DS_EINTERNAL, "parameter '" + p.name + "' is too long for a binary packet");
    }
    size += 4 + p.name.size() + 4 + p.value.size() + 1;
  }
  uint64_t text_bytes = 0;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      const size_t n = table.text(static_cast<ds_row>(r), static_cast<int>(c)).size();
      if (n >= kNullCell) {
        return Status(DS_EINTERNAL, "a text of " + std::to_string(n) + " bytes is too long for a binary packet");
      }
      text_bytes += n;
    }
  }
  if (rows > kMax32 || text_bytes > kMax32 || table.log.size() > kMax32) {
    return Status(DS_EINTERNAL, "the table is too large for a binary packet");
  }
  size += 8 + rows * (1 + 2 * static_cast<uint64_t>(columns)) + text_bytes;
  size += 4;
  for (const LogEntry& e : table.log) {
    if (LogKind(e.kind) == 0) {
      return Status(DS_EINTERNAL, "the change log holds an entry of unknown kind " + std::to_string(e.kind));
    }
    size += e.kind == DS_LOG_MODIFY ? 9 : 5;
  }

  out.resize(static_cast<size_t>(size));
  Writer w(&out[0]);
  w.bytes(kMagic, sizeof kMagic);
  w.u16(kVersion);
  w.u32(static_cast<uint32_t>(columns));
  for (const Column& c : table.columns) {
    w.text(c.name);
    w.u8(kTypeString);
    w.u16(static_cast<uint16_t>(c.width));
    w.u8(static_cast<uint8_t>(c.attributes));
  }
  w.u32(static_cast<uint32_t>(table.params.size()));
  for (const Param& p : table.params) {
    w.text(p.name);
    w.text(p.value);
    w.u8(p.is_true_boolean ? 1 : 0);
  }
  w.u32(static_cast<uint32_t>(rows));
  w.u32(static_cast<uint32_t>(text_bytes));
  for (size_t r = 0; r < rows; ++r) {
    const ds_row row = static_cast<ds_row>(r);
    w.u8(static_cast<uint8_t>(table.status(row)));
    for (size_t c = 0; c < columns; ++c) {
      if (table.is_null(row, static_cast<int>(c))) {
        w.u16(kNullCell);
        continue;
      }
      const std::string_view t = table.text(row, static_cast<int>(c));
      w.u16(static_cast<uint16_t>(t.size()));
      w.bytes(t.data(), t.size());
    }
  }
  w.u32(static_cast<uint32_t>(table.log.size()));
  for (const LogEntry& e : table.log) {
    w.u8(LogKind(e.kind));
    w.u32(e.row);
    if (e.kind == DS_LOG_MODIFY) w.u32(e.replaced);
  }
  assert(w.position() == reinterpret_cast<const unsigned char*>(out.data()) + out.size());
  return Status::Ok();
}

}  // namespace ds
