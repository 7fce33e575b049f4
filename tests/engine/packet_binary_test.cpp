// The binary reader refuses every malformed packet with a message that says
// what is wrong, and never reserves memory for counts the bytes cannot hold.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Packet.h"
#include "TableData.h"

namespace ds {
namespace {

// A packet described field by field, so a case can break exactly one thing.
struct PacketFields {
  // The defaults make a valid column from a name alone, so {"Nome"} means type 1, width 20,
  // attributes 16.
  struct Col {
    std::string name;
    uint8_t type = 1;
    uint16_t width = 20;
    uint8_t attributes = 16;
  };
  struct Par {
    std::string name, value;
    uint8_t flag = 0;
  };
  // A cell without a value is a null, and an empty string is a text of length 0. bytes() keeps the
  // two apart by the length it writes, 0xFFFF against 0.
  struct Row {
    uint8_t status = 0;
    std::vector<std::optional<std::string>> cells;
  };
  // `row` and `replaced` are zero-based positions in `rows`. `replaced` reaches the packet for
  // kind 2 alone, so setting it on another kind changes nothing.
  struct Entry {
    uint8_t kind;
    uint32_t row;
    uint32_t replaced = 0;
  };
  std::string magic = "\x96\x19\xE0\xBD";
  uint16_t version = 1;
  std::vector<Col> columns = {{"Nome"}, {"Cidade"}};
  std::vector<Par> params = {{"DISABLE_INSERTS", "", 1}};
  // Status bits add up: 1 inserted, 2 modified, 4 deleted, 8 replaced. They must agree with `log`,
  // so a case that changes one without the other is refused. The cells hold 9 + 0 + 8 + 7 + 8 = 32
  // bytes of text, the figure one message below quotes.
  std::vector<Row> rows = {{0, {"Ana", "Lisboa"}}, {1, {std::nullopt, ""}}, {5, {"Rui", "Porto"}},
                           {9, {"Eva", "Faro"}}, {3, {"Eva", "Braga"}}};
  // Replayed in order, this gives the statuses above: rows 1 and 2 are inserted, row 2 is deleted
  // (1 + 4 = 5), row 3 is inserted, then row 4 takes its place, leaving row 3 at 1 + 8 = 9 and row
  // 4 at 1 + 2 = 3. Row 0 has no entry and stays 0.
  std::vector<Entry> log = {{1, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 4, 3}};
  // Left unset, each count is worked out from the real contents. Setting one makes the packet
  // announce a false number while the data itself stays as it was.
  std::optional<uint32_t> column_count, param_count, row_count, text_bytes, log_count;
  std::string trailer;

  // Writes the fields in the order the reader takes them: signature, version, columns, parameters,
  // row count, text byte count, rows, log. No check is made here, so a damaged field goes out as
  // it stands.
  std::string bytes() const {
    std::string b = magic;
    auto u8 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF); };
    // Low byte first, so version 1 becomes 01 00. The comma operator runs its operands left to
    // right, which keeps the bytes in order.
    auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
    auto str = [&](const std::string& s) { u32(static_cast<uint32_t>(s.size())), b += s; };
    u16(version);
    u32(column_count.value_or(static_cast<uint32_t>(columns.size())));
    for (const Col& c : columns) str(c.name), u8(c.type), u16(c.width), u8(c.attributes);
    u32(param_count.value_or(static_cast<uint32_t>(params.size())));
    for (const Par& p : params) str(p.name), str(p.value), u8(p.flag);
    // Counts bytes, not characters, and nulls add nothing. The sum must be known before the rows
    // are written because it stands ahead of them.
    uint32_t text = 0;
    for (const Row& r : rows)
      for (const auto& c : r.cells) text += c ? static_cast<uint32_t>(c->size()) : 0;
    u32(row_count.value_or(static_cast<uint32_t>(rows.size())));
    u32(text_bytes.value_or(text));
    for (const Row& r : rows) {
      u8(r.status);
      for (const auto& c : r.cells) {
        if (!c) {
          // 0xFFFF in place of a length marks a null, and no text follows it. A text of 65535
          // bytes would therefore read as a null; the fixtures stay far shorter.
          u16(0xFFFF);
          continue;
        }
        u16(static_cast<uint32_t>(c->size()));
        b += *c;
      }
    }
    u32(log_count.value_or(static_cast<uint32_t>(log.size())));
    for (const Entry& e : log) {
      u8(e.kind), u32(e.row);
      if (e.kind == 2) u32(e.replaced);
    }
    return b + trailer;
  }
};

// `error` is overwritten on each call, so tests can reuse one string for several reads.
int Read(const std::string& bytes, TableData& t, std::string& error) {
  const Status read = ReadPacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
  error = read.message();
  return read.code();
}

// The cases below each damage this same packet, so their refusals mean something only while the
// undamaged one is accepted.
TEST(BinaryPacket, TheBaseFieldsMakeAValidPacket) {
  TableData t;
  std::string error;
  ASSERT_EQ(Read(PacketFields().bytes(), t, error), DS_OK) << error;
  EXPECT_EQ(t.row_count(), 5u);
  // Row 1 holds a null beside an empty text, and the two must stay distinct after reading.
  EXPECT_TRUE(t.is_null(1, 0));
  EXPECT_FALSE(t.is_null(1, 1));
  EXPECT_EQ(t.text(4, 1), "Braga");
  ASSERT_EQ(t.log.size(), 5u);
  EXPECT_EQ(t.log[4].replaced, 3u);
  ASSERT_EQ(t.params.size(), 1u);
  EXPECT_TRUE(t.params[0].is_true_boolean);
}

TEST(BinaryPacket, WidthCountsCharactersNotBytes) {
  PacketFields s;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xC3\xA3";  // 40 bytes
  s.rows[0].cells[0] = twenty;
  TableData t;
  std::string error;
  ASSERT_EQ(Read(s.bytes(), t, error), DS_OK) << error;
  EXPECT_EQ(t.text(0, 0), twenty);
  // One more letter makes 41 bytes but 21 characters. bytes() recomputes the text byte count, so
  // the width is the one rule broken.
  s.rows[0].cells[0] = twenty + "a";
  EXPECT_EQ(Read(s.bytes(), t, error), DS_EBADPACKET);
  EXPECT_NE(error.find("21 characters, more than the width 20 of column 'Nome'"), std::string::npos) << error;
}

TEST(BinaryPacket, TrailingBlanksAreTrimmedAsTheTableStoresThem) {
  PacketFields s;
  // The packet announces and carries all 9 bytes of this cell, 35 in the whole packet; the blanks
  // go when the table stores the text, leaving 6.
  s.rows[0].cells[1] = "Lisboa   ";
  TableData t;
  std::string error;
  ASSERT_EQ(Read(s.bytes(), t, error), DS_OK) << error;
  EXPECT_EQ(t.text(0, 1), "Lisboa");
}

TEST(BinaryPacket, MalformedPacketsAreRefusedWithAReason) {
  const struct {
    const char* name;
    // Changes a fresh copy of the valid fields. Where one change would break a second rule first,
    // the case adjusts the rest: modifying a replaced row also appends row 5, so that the new
    // row's number is in order.
    std::function<void(PacketFields&)> damage;
    const char* message;  // a part of the expected message
  } kCases[] = {
      {"wrong magic", [](PacketFields& s) { s.magic = "\x96\x19\xE0\xBE"; }, "neither the binary signature"},
      {"future version", [](PacketFields& s) { s.version = 2; }, "version 2 is not supported"},
      {"unknown type", [](PacketFields& s) { s.columns[1].type = 7; }, "column 'Cidade' has the unknown type code 7"},
      {"width 0", [](PacketFields& s) { s.columns[0].width = 0; }, "width 0, not between 1 and 8192"},
      {"width too big", [](PacketFields& s) { s.columns[0].width = 8193; }, "width 8193"},
      {"attribute bits", [](PacketFields& s) { s.columns[0].attributes = 0x40; }, "unknown attribute bits 64"},
      {"empty column name", [](PacketFields& s) { s.columns[0].name = ""; }, "empty name"},
      {"same name twice", [](PacketFields& s) { s.columns[1].name = "NOME"; }, "column name 'NOME' appears twice"},
      {"same name, accents folded", [](PacketFields& s) { s.columns = {{"A\xC3\x87\xC3\x83O"}, {"a\xC3\xA7\xC3\xA3o"}}; },
       "appears twice"},
      {"name not UTF-8", [](PacketFields& s) { s.columns[0].name = "N\xC3"; }, "not valid UTF-8"},
      {"parameter flag", [](PacketFields& s) { s.params[0].flag = 2; }, "flag 2, not 0 or 1"},
      {"parameter twice", [](PacketFields& s) { s.params.push_back(s.params[0]); }, "appears twice"},
      {"cell not UTF-8", [](PacketFields& s) { s.rows[2].cells[1] = "Po\xED\xA0\x80rto"; },
       "row 2: the text of column 'Cidade' is not valid UTF-8"},
      {"cell with NUL", [](PacketFields& s) { s.rows[0].cells[0] = std::string("A\0na", 4); }, "holds a NUL"},
      {"cell too long", [](PacketFields& s) { s.rows[3].cells[0] = std::string(21, 'x'); }, "row 3: the text has 21 characters"},
      {"status bits", [](PacketFields& s) { s.rows[0].status = 16; }, "row 0: unknown row status 16"},
      {"status against log", [](PacketFields& s) { s.rows[2].status = 1; }, "row 2 is stored as inserted but the change log makes it inserted+deleted"},
      {"unlogged change", [](PacketFields& s) { s.rows[0].status = 2; }, "row 0 is stored as modified but the change log makes it unchanged"},
      {"delete a row that is not there", [](PacketFields& s) { s.log[2].row = 9; }, "deletes row 9, which does not exist"},
      {"delete twice", [](PacketFields& s) { s.log.push_back({3, 2}); }, "deletes row 2, which is no longer visible"},
      {"modify a replaced row", [](PacketFields& s) { s.log.push_back({2, 5, 3}); s.rows.push_back({3, {"x", "y"}}); },
       "modifies row 3, which is no longer visible"},
      {"insert out of order", [](PacketFields& s) { s.log[0].row = 2; }, "inserts row 2, but the next new row is row 1"},
      {"more new rows than rows", [](PacketFields& s) { s.log.push_back({1, 5}); s.log.push_back({1, 6}); },
       "adds 6 rows but the packet holds only 5"},
      {"unknown log kind", [](PacketFields& s) { s.log[0].kind = 4; }, "change log entry 0 has the unknown kind 4"},
      {"text byte count too small", [](PacketFields& s) { s.text_bytes = 3; }, "goes past the text byte count 3"},
      {"text byte count too large", [](PacketFields& s) { s.text_bytes = 40; }, "rows hold 32 bytes of text, not the 40 the packet announces"},
      {"trailing garbage", [](PacketFields& s) { s.trailer = "xyz"; }, "3 bytes follow the end of the packet"},
      {"huge column count", [](PacketFields& s) { s.column_count = 0x80000000u; }, "column count 2147483648 does not fit"},
      {"huge parameter count", [](PacketFields& s) { s.param_count = 0xFFFFFFFFu; }, "parameter count 4294967295 does not fit"},
      {"huge row count", [](PacketFields& s) { s.row_count = 0x7FFFFFFFu; }, "row count 2147483647 does not fit"},
      {"huge text byte count", [](PacketFields& s) { s.text_bytes = 0xFFFFFFF0u; }, "text byte count 4294967280 does not fit"},
      {"huge log count", [](PacketFields& s) { s.log_count = 0x40000000u; }, "log count 1073741824 does not fit"},
      {"huge name length", [](PacketFields& s) { s.columns.clear(); s.rows.clear(); s.log.clear();
                                         // With no columns written but one announced, the reader
                                         // takes the parameter count's four bytes, 0xFFFFFFFF, as
                                         // the length of the column's name. Just 12 bytes follow,
                                         // the three remaining counts.
                                         s.trailer.clear(); s.column_count = 1; s.params.clear(); s.param_count = 0xFFFFFFFFu; },
       "ends inside a column name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PacketFields s;
    c.damage(s);
    TableData t;
    std::string error;
    EXPECT_EQ(Read(s.bytes(), t, error), DS_EBADPACKET);
    // rfind with position 0 can match at the start alone, so this tests for the prefix.
    EXPECT_EQ(error.rfind("Invalid data packet: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // A refused packet must leave no columns or rows behind, even when the fault lies in the log,
    // after the rows.
    EXPECT_EQ(t.column_count(), 0);
    EXPECT_EQ(t.row_count(), 0u);
  }
}

// A count of two billion in a packet of twenty bytes is refused before any
// memory is reserved for it.
TEST(BinaryPacket, HugeCountInATinyPacketIsRefusedAtOnce) {
  // The length is given because the zero bytes would otherwise end the string early. Signature 4,
  // version 2 and three counts of 4 make 18 bytes, leaving the 2 that the message names.
  const std::string tiny("\x96\x19\xE0\xBD\x01\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x80" "\x00\x00", 20);
  TableData t;
  std::string error;
  EXPECT_EQ(Read(tiny, t, error), DS_EBADPACKET);
  EXPECT_NE(error.find("row count 2147483648 does not fit in the 2 bytes"), std::string::npos) << error;
}

TEST(BinaryPacket, ReadingReplacesWhatTheTableHeld) {
  TableData t;
  std::string error;
  ASSERT_EQ(Read(PacketFields().bytes(), t, error), DS_OK);
  PacketFields other;
  // Width 3 just holds "abc", and a row of status 0 needs no log entry, so this small packet is
  // valid with its log and parameters empty.
  other.columns = {{"X", 1, 3, 0}};
  other.params.clear();
  other.rows = {{0, {"abc"}}};
  other.log.clear();
  ASSERT_EQ(Read(other.bytes(), t, error), DS_OK) << error;
  EXPECT_EQ(t.column_count(), 1);
  EXPECT_EQ(t.row_count(), 1u);
  EXPECT_TRUE(t.params.empty());
  EXPECT_TRUE(t.log.empty());
}

}  // namespace
}  // namespace ds
