/*
 * Translates between PostgreSQL's binary COPY format, whose numbers are big-endian, and the
 * engine's packet, whose numbers are little-endian. On the way in, the reader cuts the stream into
 * tuples and the builder appends them as rows, with a placeholder for each status. `Finish` then
 * works the statuses out from the change log, fills them in and appends the log. The writer serves
 * the other direction, producing a COPY stream for the server to take in.
 */
#include "ServerPacket.h"

#include <cstring>

#include "BinaryPacketMagic.h"
#include "FieldText.h"
#include "ServerErrors.h"
#include "dsengine.h"

namespace cadastro {
namespace {

constexpr char kCopySignature[] = "PGCOPY\n\377\r\n";  // and a NUL: 11 bytes
constexpr size_t kSignatureSize = 11;

uint32_t Big32(const char* p) {
  // Through unsigned bytes, since a plain `char` may be signed and a byte such as 0xFF would then
  // spread ones over the higher bits.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | uint32_t{u[3]};
}

uint16_t Big16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>((u[0] << 8) | u[1]);
}

[[noreturn]] void Damaged(const std::string& what) {
  throw EServerError("The register on the server cannot be read: " + what);
}

}  // namespace

// ---- Reading COPY ------------------------------------------------------------

size_t CopyTupleReader::Parse(const char* p, size_t size, size_t at) {
  // A return of 0 changes nothing that matters for the next call: `Feed` keeps the bytes from `at`
  // on, and the tuple is parsed again from its start when more have come.
  size_t pos = at;
  tuple_ = false;
  if (!headerRead_) {
    // After the signature come four bytes of flags and four giving the extension's length; with no
    // extension the header takes 11 + 8 = 19 bytes.
    if (size - pos < kSignatureSize + 8) return 0;
    if (std::memcmp(p + pos, kCopySignature, kSignatureSize) != 0) Damaged("not a binary COPY stream");
    const uint32_t extension = Big32(p + pos + kSignatureSize + 4);
    if (size - pos < kSignatureSize + 8 + extension) return 0;
    headerRead_ = true;
    return kSignatureSize + 8 + extension;
  }
  if (size - pos < 2) return 0;
  const auto count = static_cast<int16_t>(Big16(p + pos));
  pos += 2;
  if (count == -1) {
    finished_ = true;
    return 2;
  }
  if (count < 0) Damaged("a negative field count");
  fields_.clear();
  for (int16_t i = 0; i < count; ++i) {
    if (size - pos < 4) return 0;
    const auto length = static_cast<int32_t>(Big32(p + pos));
    pos += 4;
    if (length == -1) {
      // A null pointer marks SQL NULL; an empty text has length 0 but a real pointer, and
      // `PutCell` tells the two apart by that.
      fields_.push_back({nullptr, 0});
      continue;
    }
    if (length < 0) Damaged("a negative field length");
    if (size - pos < static_cast<size_t>(length)) return 0;
    // Points into the fed bytes without copying, so a field must be used or copied before the row
    // callback returns.
    fields_.push_back({p + pos, static_cast<size_t>(length)});
    pos += static_cast<size_t>(length);
  }
  tuple_ = true;
  return pos - at;
}

// ---- Writing COPY ------------------------------------------------------------

CopyTupleWriter::CopyTupleWriter() {
  // The size is given because the signature's last byte is a NUL, which an append of a C string
  // would leave out.
  bytes_.append(kCopySignature, kSignatureSize);
  Put32(0);  // flags
  Put32(0);  // header extension
}

void CopyTupleWriter::Put32(uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  bytes_.append(b, 4);
}

// Exactly `fields` values must follow, as the stream has no other mark for where a tuple ends.
void CopyTupleWriter::BeginTuple(int16_t fields) {
  const auto v = static_cast<uint16_t>(fields);
  bytes_.push_back(static_cast<char>(v >> 8));
  bytes_.push_back(static_cast<char>(v));
}

void CopyTupleWriter::Int64(int64_t v) {
  Put32(8);
  const auto u = static_cast<uint64_t>(v);
  Put32(static_cast<uint32_t>(u >> 32));
  Put32(static_cast<uint32_t>(u));
}

void CopyTupleWriter::Int16(int16_t v) {
  Put32(2);
  const auto u = static_cast<uint16_t>(v);
  bytes_.push_back(static_cast<char>(u >> 8));
  bytes_.push_back(static_cast<char>(u));
}

void CopyTupleWriter::Bool(bool v) {
  Put32(1);
  bytes_.push_back(v ? 1 : 0);
}

void CopyTupleWriter::Text(const std::string* text) {
  if (!text) {
    // The length -1, which stands for NULL; an empty text is written with length 0.
    Put32(0xFFFFFFFFU);
    return;
  }
  Put32(static_cast<uint32_t>(text->size()));
  bytes_.append(*text);
}

// A field count of -1 is the stream's trailer, the same mark that `Parse` takes as the end.
void CopyTupleWriter::End() { BeginTuple(-1); }

// ---- The packet ----------------------------------------------------------------

ServerPacketBuilder::ServerPacketBuilder(std::vector<ServerColumn> columns, size_t expectedBytes)
    : columns_(std::move(columns)) {
  packet_.reserve(expectedBytes + 4096);
  // The stored form of a binary packet: magic, version 1, the columns, no
  // parameters, then the rows (their count and text bytes patched at the end).
  for (const uint8_t byte : kBinaryPacketMagic) Put8(byte);
  Put16(1);
  Put32(static_cast<uint32_t>(columns_.size()));
  for (const ServerColumn& column : columns_) {
    PutText(column.name);
    Put8(DS_TYPE_STRING);
    Put16(static_cast<uint16_t>(column.width));
    Put8(static_cast<uint8_t>(column.attributes));
  }
  Put32(0);
  rowCountAt_ = packet_.size();
  Put32(0);
  Put32(0);
}

// Low byte first, unlike the COPY side: 258 is stored as 02 01.
void ServerPacketBuilder::Put16(uint16_t v) {
  packet_.push_back(static_cast<uint8_t>(v));
  packet_.push_back(static_cast<uint8_t>(v >> 8));
}

void ServerPacketBuilder::Put32(uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) packet_.push_back(static_cast<uint8_t>(v >> shift));
}

void ServerPacketBuilder::PutText(const std::string& text) {
  Put32(static_cast<uint32_t>(text.size()));
  packet_.insert(packet_.end(), text.begin(), text.end());
}

void ServerPacketBuilder::PutCell(const char* data, size_t length, int width) {
  if (!data) {
    Put16(0xFFFF);
    return;
  }
  // The server's texts are UTF-8 (the connection asks for it, and the engine
  // checks every byte again as it loads). A text of no more bytes than its
  // column's width cannot hold too many characters; a longer one, written
  // past the desks' own clipping, is kept as a desk would store it.
  std::string clipped;
  if (length > static_cast<size_t>(width)) {
    clipped.assign(data, length);
    // With a width of 4, "João" has 5 bytes but 4 characters and is kept whole, while "Joãos" has
    // 5 characters and is clipped. Text that is not valid UTF-8 is passed on unclipped, for the
    // engine's check to judge.
    if (IsValidUtf8(clipped) && CharacterCount(clipped) > static_cast<size_t>(width)) {
      clipped = ClipFieldText(clipped, width);
      // `data` now points into `clipped`, which is declared outside this block so that it lives
      // until the insert below.
      data = clipped.data();
      length = clipped.size();
    }
  }
  while (length > 0 && data[length - 1] == ' ') --length;
  // The length after trimming: "Ana  " is stored with 3, and a text of spaces alone with 0, which
  // is still not null.
  Put16(static_cast<uint16_t>(length));
  packet_.insert(packet_.end(), data, data + length);
  textBytes_ += length;
}

void ServerPacketBuilder::AddRow(int64_t id, const CopyTupleReader::Field* cells, size_t count) {
  const size_t rows = statusAt_.size();
  // The log names rows by number, and the number is the index into `statusAt_`, so a gap or a
  // repeat would put statuses on the wrong rows.
  if (id != static_cast<int64_t>(rows)) Damaged("row " + std::to_string(rows) + " is missing");
  if (count != columns_.size()) Damaged("a row without its three texts");
  // An offset, not a pointer, because the packet may move as it grows.
  statusAt_.push_back(packet_.size());
  Put8(0);
  for (size_t i = 0; i < count; ++i) PutCell(cells[i].data, cells[i].length, columns_[i].width);
}

std::vector<uint8_t> ServerPacketBuilder::Finish(const std::vector<ServerLogEntry>& log) {
  const size_t rows = statusAt_.size();
  if (rows > 0xFFFFFFFFULL || textBytes_ > 0xFFFFFFFFULL) Damaged("too large for one packet");
  // Each row's status follows from the log, replayed from all-unchanged.
  std::vector<uint8_t> status(rows, 0);
  for (const ServerLogEntry& entry : log) {
    // Checking the larger of the two numbers bounds both; `replaced` is -1 where the entry
    // replaces nothing.
    const int64_t top = entry.row > entry.replaced ? entry.row : entry.replaced;
    if (entry.row < 0 || top >= static_cast<int64_t>(rows))
      Damaged("the change log names row " + std::to_string(top) + ", which is missing");
    const auto row = static_cast<size_t>(entry.row);
    switch (entry.kind) {
      case DS_LOG_INSERT: status[row] |= DS_ROW_INSERTED; break;
      case DS_LOG_MODIFY: {
        if (entry.replaced < 0) Damaged("a modification without the row it replaced");
        const auto old = static_cast<size_t>(entry.replaced);
        // The new version inherits the inserted mark. Insert 5, modify 5 into 6, delete 6 leaves
        // row 5 inserted and replaced, and row 6 modified, inserted and deleted. The entries must
        // therefore come in log order.
        status[row] = static_cast<uint8_t>(DS_ROW_MODIFIED | (status[old] & DS_ROW_INSERTED));
        status[old] |= DS_ROW_REPLACED;
        break;
      }
      case DS_LOG_DELETE: status[row] |= DS_ROW_DELETED; break;
      default: Damaged("a log entry of unknown kind");
    }
  }
  for (size_t r = 0; r < rows; ++r) packet_[statusAt_[r]] = status[r];
  for (int i = 0; i < 4; ++i) {
    packet_[rowCountAt_ + static_cast<size_t>(i)] = static_cast<uint8_t>(rows >> (8 * i));
    packet_[rowCountAt_ + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(textBytes_ >> (8 * i));
  }
  Put32(static_cast<uint32_t>(log.size()));
  // The log is as long as the rows: its bytes are written in place, the
  // packet grown once, rather than pushed a byte at a time.
  size_t logBytes = 0;
  // One byte of kind and four of row, plus four of the replaced row for a modification. This must
  // agree with the loop below, which writes through a raw pointer into exactly this space.
  for (const ServerLogEntry& entry : log) logBytes += entry.kind == DS_LOG_MODIFY ? 9 : 5;
  size_t at = packet_.size();
  packet_.resize(at + logBytes);
  // Taken after the resize, which may move the bytes.
  uint8_t* out = packet_.data();
  const auto put32 = [&](int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out[at++] = static_cast<uint8_t>(v >> shift);
  };
  for (const ServerLogEntry& entry : log) {
    out[at++] = static_cast<uint8_t>(entry.kind);
    put32(entry.row);
    if (entry.kind == DS_LOG_MODIFY) put32(entry.replaced);
  }
  // Moves the bytes out, so the builder is spent after this call.
  return std::move(packet_);
}

}  // namespace cadastro
