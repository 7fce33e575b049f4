// ServerPacket: the server's register turned into one binary data packet of
// the engine, so that it loads as a data file does (one ds_load, the same
// rows with the same statuses and the same change log), and a desk's table
// is exactly the window's.
//
// The rows and the log arrive as PostgreSQL's binary COPY stream (each field
// a length and its bytes, no escaping); the builder reads them piece by piece
// as they come, so a million rows are never held twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cadastro {

// Reads the tuples of a binary COPY stream fed in arbitrary pieces.
class CopyTupleReader {
 public:
  // A field: nullptr data for SQL NULL.
  struct Field {
    const char* data;
    size_t length;
  };
  // Feeds the next piece; calls `row` for every whole tuple it completes.
  // THROWS EServerError when the stream is malformed.
  template <class Row>
  void Feed(const char* bytes, size_t length, Row&& row);
  bool Finished() const { return finished_; }

 private:
  // Parses one tuple (or the header) at `at` of `data`; returns its size, 0
  // when incomplete.
  size_t Parse(const char* data, size_t size, size_t at);

  std::string pending_;
  bool headerRead_ = false;
  bool finished_ = false;
  bool tuple_ = false;  // the last Parse read a tuple (not the header)
  std::vector<Field> fields_;
};

struct ServerColumn {
  std::string name;
  int width = 0;
  unsigned attributes = 0;
};

// One log entry as the server keeps it.
struct ServerLogEntry {
  int kind;          // DS_LOG_*
  int64_t row;
  int64_t replaced;  // -1 unless a modification
};

class ServerPacketBuilder {
 public:
  // `expectedBytes`, the rows' size as the server guesses it, saves the
  // packet from growing step by step.
  explicit ServerPacketBuilder(std::vector<ServerColumn> columns, size_t expectedBytes = 0);
  // Adds stored row `id` (0, 1, 2 ... in order). Texts longer than their
  // column are clipped as the table clips them.
  // THROWS EServerError when a row is missing.
  void AddRow(int64_t id, const CopyTupleReader::Field* cells, size_t count);
  // The rows added so far.
  size_t Rows() const { return statusAt_.size(); }
  // The packet, with each row's status as the log, replayed from
  // all-unchanged, leaves it (so the rows may come before the log, or while
  // it is read elsewhere). THROWS EServerError when the log names rows that
  // were not added, or does not fit them.
  std::vector<uint8_t> Finish(const std::vector<ServerLogEntry>& log);

 private:
  void Put8(uint8_t v) { packet_.push_back(v); }
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void PutText(const std::string& text);
  void PutCell(const char* data, size_t length, int width);

  std::vector<ServerColumn> columns_;
  std::vector<uint8_t> packet_;
  std::vector<size_t> statusAt_;  // where each row's status byte lies
  size_t rowCountAt_ = 0;
  uint64_t textBytes_ = 0;
};

// Binary COPY input: the stream's header, tuples and trailer.
class CopyTupleWriter {
 public:
  CopyTupleWriter();
  void BeginTuple(int16_t fields);
  void Int64(int64_t v);
  void Int16(int16_t v);
  void Bool(bool v);
  void Text(const std::string* text);  // null: SQL NULL
  void End();
  std::string& Bytes() { return bytes_; }

 private:
  void Put32(uint32_t v);
  std::string bytes_;
};

template <class Row>
void CopyTupleReader::Feed(const char* bytes, size_t length, Row&& row) {
  // A piece usually holds whole tuples (the server sends one a message):
  // they are read where they lie, and only a tuple cut short is kept.
  const char* data = bytes;
  size_t size = length;
  if (!pending_.empty()) {
    pending_.append(bytes, length);
    data = pending_.data();
    size = pending_.size();
  }
  size_t at = 0;
  while (!finished_) {
    const size_t used = Parse(data, size, at);
    if (used == 0) break;
    at += used;
    if (tuple_) row(fields_);
  }
  if (pending_.empty()) {
    pending_.assign(data + at, size - at);
  } else {
    pending_.erase(0, at);
  }
}

}  // namespace cadastro
