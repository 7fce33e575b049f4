// Packets written in each form come back exactly: columns, parameters, every
// stored row with its status, the change log, and texts that are awkward for
// a file format. Damaged packets are refused or, for XML, at worst read as
// something consistent; never a crash.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Packet.h"
#include "Parallel.h"
#include "Table.h"
#include "TableData.h"
#include "dsengine.h"

namespace ds {
namespace {

using Cell = std::optional<std::string>;

void AddRow(TableData& t, const std::vector<Cell>& cells, unsigned status) {
  std::vector<ds_value> v;
  for (const Cell& c : cells) v.push_back(c ? ds_value{c->data(), c->size(), 0} : ds_value{nullptr, 0, 1});
  t.append_row(v.data(), status);
}

// Columns, parameters and texts chosen to trip up an encoder: markup
// characters, both line ends alone and together, tabs, accents, emoji,
// control characters XML cannot carry, U+FFFF, empty versus null.
TableData AwkwardTable() {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED},
               {"Emdereco", DS_TYPE_STRING, 20, DS_ATTR_READONLY | DS_ATTR_REQUIRED},
               {"Ci\xC3\xA3" "dade &<\"'>", DS_TYPE_STRING, 8, DS_ATTR_HIDDENCOL | DS_ATTR_LINK | DS_ATTR_FIXED}};
  t.params = {{"DISABLE_EDITS", "TRUE", true},
              {"NOTA", "a \"b\" <c> & d\te\r\nf \xC3\xA7\xC3\xA3o \xF0\x9F\x98\x80", false},
              {"\x01odd", "", false}};
  AddRow(t, {"Ana \"T\xC3\xAA\" <b>", "a&b;&amp;'x'", std::nullopt}, 0);
  AddRow(t, {"tab\there", "CR\rLF\nCRLF\r\n", ""}, DS_ROW_REPLACED);
  AddRow(t, {"S\xC3\xA3o Jo\xC3\xA3o", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ok", "]]>--"}, 0);
  AddRow(t, {"\x01" "bell\x1F", "\xEF\xBF\xBFmax\xEF\xBF\xBE", "x\t"}, 0);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xC3\xA3";
  AddRow(t, {twenty, " lead", "\x7F"}, DS_ROW_DELETED);
  AddRow(t, {"Nova", std::nullopt, std::nullopt}, DS_ROW_INSERTED);
  AddRow(t, {"Outra", "", ""}, DS_ROW_INSERTED | DS_ROW_REPLACED);
  AddRow(t, {"Outra 2", "&#65;", "&lt;"}, DS_ROW_INSERTED | DS_ROW_MODIFIED | DS_ROW_DELETED);
  AddRow(t, {"tab\there", "CR\rLF\nCRLF", "mudou"}, DS_ROW_MODIFIED);
  t.log = {{DS_LOG_DELETE, 4, 4}, {DS_LOG_INSERT, 5, 5}, {DS_LOG_INSERT, 6, 6},
           {DS_LOG_MODIFY, 7, 6}, {DS_LOG_MODIFY, 8, 1}, {DS_LOG_DELETE, 7, 7}};
  return t;
}

// `rows` clients "Cliente 0", "Cliente 1", ... of one city, each inserted
// and logged: a register large enough to be read in slices on several
// threads, whose every row and entry can be found by its number.
TableData NumberedClients(uint32_t rows) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  for (uint32_t i = 0; i < rows; ++i) {
    AddRow(t, {"Cliente " + std::to_string(i), Cell("Bel\xC3\xA9m")}, DS_ROW_INSERTED);
    t.log.push_back({DS_LOG_INSERT, i, i});
  }
  return t;
}

TableData EmptyTable() { return TableData(); }

TableData NullsOnly() {
  TableData t;
  t.columns = {{"A", DS_TYPE_STRING, 1, 0}, {"B", DS_TYPE_STRING, 8192, 0}};
  AddRow(t, {std::nullopt, std::nullopt}, 0);
  AddRow(t, {std::nullopt, std::nullopt}, DS_ROW_INSERTED);
  t.log = {{DS_LOG_INSERT, 1, 1}};
  return t;
}

std::string Escaped(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// The whole stored content as one string, so a difference shows where it is.
std::string Describe(const TableData& t) {
  std::ostringstream o;
  for (const Column& c : t.columns)
    o << "column " << Escaped(c.name) << " type=" << c.type << " width=" << c.width << " attrs=" << c.attributes << "\n";
  for (const Param& p : t.params)
    o << "param " << Escaped(p.name) << " = " << Escaped(p.value) << (p.is_true_boolean ? " true" : "") << "\n";
  for (size_t r = 0; r < t.row_count(); ++r) {
    const ds_row row = static_cast<ds_row>(r);
    o << "row " << r << " status=" << t.status(row);
    for (int c = 0; c < t.column_count(); ++c)
      o << " " << (t.is_null(row, c) ? std::string("NULL") : Escaped(t.text(row, c)));
    o << "\n";
  }
  for (const LogEntry& e : t.log) o << "log " << e.kind << " " << e.row << " " << e.replaced << "\n";
  return o.str();
}

std::string Render(const TableData& t, int form) {
  std::string out;
  const Status rendered = RenderPacket(t, form, out);
  EXPECT_TRUE(rendered.ok()) << rendered.message();
  return out;
}

int Read(const std::string& bytes, TableData& t, std::string& error) {
  const Status read = ReadPacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
  error = read.message();
  return read.code();
}

const int kForms[] = {DS_FORM_BINARY, DS_FORM_XML, DS_FORM_XML_UTF8};

TEST(PacketRoundTrip, EveryFormKeepsEverythingExactly) {
  const struct {
    const char* name;
    TableData table;
  } kTables[] = {{"awkward", AwkwardTable()}, {"empty", EmptyTable()}, {"nulls", NullsOnly()}};
  for (const auto& fixture : kTables) {
    for (int form : kForms) {
      SCOPED_TRACE(std::string(fixture.name) + ", form " + std::to_string(form));
      const std::string bytes = Render(fixture.table, form);
      TableData back;
      std::string error;
      ASSERT_EQ(Read(bytes, back, error), DS_OK) << error << "\n" << bytes;
      EXPECT_EQ(Describe(back), Describe(fixture.table));
      EXPECT_EQ(Render(back, form), bytes) << "a second rendering differs";
    }
  }
}

TEST(PacketRoundTrip, PlainXmlIsSevenBitAsciiAndUtf8FormIsNot) {
  const TableData t = AwkwardTable();
  const std::string plain = Render(t, DS_FORM_XML);
  for (size_t i = 0; i < plain.size(); ++i)
    ASSERT_LT(static_cast<unsigned char>(plain[i]), 0x80) << "byte " << i;
  EXPECT_NE(plain.find("S&#227;o Jo&#227;o"), std::string::npos);
  EXPECT_NE(plain.find("&#128512;"), std::string::npos);  // the emoji, one reference

  const std::string utf8 = Render(t, DS_FORM_XML_UTF8);
  EXPECT_NE(utf8.find("S\xC3\xA3o Jo\xC3\xA3o"), std::string::npos);
  EXPECT_EQ(plain.rfind("<?xml version=\"1.0\"", 0), 0u);
  EXPECT_EQ(utf8.rfind("<?xml version=\"1.0\"", 0), 0u);
}

// A packet of several megabytes takes the readers' paths for large inputs:
// binary rows read in runs on several threads; XML rows read a slice at a
// time, or, with a comment among them, the whole document parsed at once in
// a mapping of its own.
TEST(PacketRoundTrip, LargeRegisterComesBackInEveryForm) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  const char* const kCities[] = {"S\xC3\xA3o Paulo", "Bel\xC3\xA9m", "Rio \"RJ\"", "A&B", "Tab\there", ""};
  for (uint32_t i = 0; i < 120000; ++i) {
    const std::string nome = "Cliente " + std::to_string(i * 7919u % 1000003u);
    AddRow(t, {nome, i % 11 == 0 ? Cell() : Cell(kCities[i % 6])}, DS_ROW_INSERTED);
    t.log.push_back({DS_LOG_INSERT, i, i});
  }
  const std::string binary = Render(t, DS_FORM_BINARY);
  {
    TableData back;
    std::string error;
    ASSERT_EQ(Read(binary, back, error), DS_OK) << error;
    EXPECT_EQ(Describe(back), Describe(t));
  }
  for (int form : {DS_FORM_XML, DS_FORM_XML_UTF8}) {
    const std::string bytes = Render(t, form);
    ASSERT_GT(bytes.size(), 4u << 20);
    const std::string whole = [&] {
      std::string w = bytes;
      w.insert(w.find('>', w.find("<rows")) + 1, "<!-- parsed whole -->");
      return w;
    }();
    for (const std::string* doc : {&bytes, &whole}) {
      TableData back;
      std::string error;
      ASSERT_EQ(Read(*doc, back, error), DS_OK) << error;
      EXPECT_EQ(Render(back, DS_FORM_BINARY), binary) << "form " << form;
    }
  }
}

// Every parallel split decides its number of pieces once: were it to size
// its parts by one answer and run by the next, a CPU set that grows in
// between (taskset from outside) would write past the parts' end.
size_t growing_cpus = 0;
size_t GrowingCpus() { return growing_cpus = growing_cpus % 8 + 1; }

TEST(PacketRoundTrip, ACpuSetGrowingBetweenSplitsChangesNothing) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  for (uint32_t i = 0; i < 150000; ++i) {
    AddRow(t, {"Cliente " + std::to_string(i * 7919u % 1000003u), Cell("S\xC3\xA3o Paulo")}, DS_ROW_INSERTED);
    t.log.push_back({DS_LOG_INSERT, i, i});
  }
  const std::string binary = Render(t, DS_FORM_BINARY);
  const CpuCounter system = SetCpuCounter(&GrowingCpus);
  const std::string xml = Render(t, DS_FORM_XML);
  Table table;
  const Status loaded = table.load(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  const Status filtered = table.set_filter("Nome like 'cliente 1%'", DS_FILTER_CASE_INSENSITIVE);
  const Status ordered = table.set_order("Nome");
  SetCpuCounter(system);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_TRUE(filtered.ok()) << filtered.message();
  EXPECT_TRUE(ordered.ok()) << ordered.message();
  EXPECT_EQ(Render(table.data(), DS_FORM_BINARY), binary);
}

// Empty texts and no other: the table holds no text bytes at all, and every
// form still carries the empty texts apart from the nulls.
TEST(PacketRoundTrip, EmptyTextsAloneComeBack) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  AddRow(t, {Cell(""), Cell()}, DS_ROW_INSERTED);
  AddRow(t, {Cell(), Cell("")}, DS_ROW_INSERTED);
  t.log = {{DS_LOG_INSERT, 0, 0}, {DS_LOG_INSERT, 1, 1}};
  const std::string binary = Render(t, DS_FORM_BINARY);
  for (int form : kForms) {
    TableData back;
    std::string error;
    ASSERT_EQ(Read(Render(t, form), back, error), DS_OK) << error;
    EXPECT_EQ(Render(back, DS_FORM_BINARY), binary) << "form " << form;
    EXPECT_FALSE(back.is_null(0, 0));
    EXPECT_TRUE(back.is_null(0, 1));
  }
}

// A large section is read on several threads; a fault anywhere in it is
// still reported as reading it in order would: the first one, with its row
// or entry and its line.
TEST(PacketRoundTrip, AFaultInALargeRegisterIsTheFirstOneWithItsPlace) {
  constexpr uint32_t kRows = 200000;
  const TableData t = NumberedClients(kRows);
  const std::string good = Render(t, DS_FORM_XML);
  // The declaration, <table>, <columns>, two columns, </columns>, <params/>
  // and <rows> come first; then the rows, </rows> and <log>.
  const auto rowLine = [](uint32_t row) { return std::to_string(9 + row); };
  const auto entryLine = [](uint32_t entry) { return std::to_string(11 + kRows + entry); };
  const auto badCell = [](std::string& doc, uint32_t row) {
    doc.insert(doc.find("c0=\"Cliente " + std::to_string(row) + "\""), "c9=\"x\" ");
  };
  const auto badEntry = [](std::string& doc, uint32_t entry) {
    const std::string at = "<insert row=\"" + std::to_string(entry) + "\"/>";
    doc.replace(doc.find(at), at.size(), "<insert row=\"x\"/>");
  };
  const auto cellMessage = [&](uint32_t row) {
    return "line " + rowLine(row) + ": <row>: row " + std::to_string(row) + ": the cell 'c9' names no column (there are 2)";
  };
  const auto entryMessage = [&](uint32_t entry) {
    return "line " + entryLine(entry) +
           ": <insert>: the attribute 'row' must be a whole number from 0 to 4294967295, not 'x'";
  };
  struct Case {
    const char* what;
    std::vector<uint32_t> badRows, badEntries;
    std::string message;
  } cases[] = {
      {"a row near the start", {3}, {}, cellMessage(3)},
      {"a row near the end", {kRows - 5}, {}, cellMessage(kRows - 5)},
      {"rows in two places", {kRows - 5, kRows / 2}, {}, cellMessage(kRows / 2)},
      {"log entries in two places", {}, {kRows - 2, kRows / 3}, entryMessage(kRows / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string doc = good;
    for (uint32_t row : c.badRows) badCell(doc, row);
    for (uint32_t entry : c.badEntries) badEntry(doc, entry);
    TableData back;
    std::string error;
    EXPECT_EQ(Read(doc, back, error), DS_EBADPACKET);
    EXPECT_EQ(error, "Invalid data packet: " + c.message);
  }

  // NUL bytes, searched for in pieces: the first is the one named.
  std::string doc = good;
  const size_t first = doc.size() / 4, second = doc.size() * 3 / 4;
  doc[second] = '\0';
  doc[first] = '\0';
  TableData back;
  std::string error;
  EXPECT_EQ(Read(doc, back, error), DS_EBADPACKET);
  EXPECT_EQ(error, "Invalid data packet: the XML holds a NUL byte at byte " + std::to_string(first));
}

// A large binary packet is read in runs of rows on several threads; a fault
// in any run, or one the runs' cutting meets first, is still reported as
// reading it in order would: the first one, with its row.
size_t FourCpus() { return 4; }

TEST(PacketRoundTrip, AFaultInALargeBinaryPacketIsTheFirstOneWithItsRow) {
  constexpr uint32_t kRows = 200000;
  // Four runs whatever the machine.
  const CpuCounter system = SetCpuCounter(&FourCpus);
  const std::string good = Render(NumberedClients(kRows), DS_FORM_BINARY);
  // Every row is its status, then each cell's two-byte length and text.
  const auto nameAt = [&](uint32_t row) { return good.find("Cliente " + std::to_string(row) + std::string("\x06\0", 2)); };
  const auto badUtf8 = [&](std::string& p, uint32_t row) { p[nameAt(row)] = '\xFF'; };
  const auto badStatus = [&](std::string& p, uint32_t row) { p[nameAt(row) - 3] = '\x80'; };
  const auto utf8Message = [](uint32_t row) {
    return "row " + std::to_string(row) + ": the text of column 'Nome' is not valid UTF-8";
  };
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, bool>> faults;  // row, and whether its status (else its name's UTF-8)
    std::string message;
  } cases[] = {
      {"a row near the start", {{3, false}}, utf8Message(3)},
      {"a row near the end", {{kRows - 5, false}}, utf8Message(kRows - 5)},
      {"rows in two runs", {{kRows - 5, false}, {kRows / 2, false}}, utf8Message(kRows / 2)},
      {"a bad status late, bad text earlier", {{kRows - 9, true}, {kRows / 3, false}}, utf8Message(kRows / 3)},
      {"a bad status", {{kRows / 4, true}}, "row " + std::to_string(kRows / 4) + ": unknown row status 128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string packet = good;
    for (const auto& [row, status] : c.faults) {
      if (status) badStatus(packet, row);
      else badUtf8(packet, row);
    }
    TableData back;
    std::string error;
    EXPECT_EQ(Read(packet, back, error), DS_EBADPACKET);
    EXPECT_EQ(error, "Invalid data packet: " + c.message);
    EXPECT_EQ(back.row_count(), 0u);
  }

  // Cut short inside a row, or with the text count one byte more or less
  // than the rows hold: what the runs' cutting refuses is refused in order.
  std::string cut = good.substr(0, nameAt(kRows - 3) + 4);
  TableData back;
  std::string error;
  EXPECT_EQ(Read(cut, back, error), DS_EBADPACKET);
  EXPECT_NE(error.find("the packet ends inside a cell text"), std::string::npos) << error;
  const size_t textCountAt = nameAt(0) - 3 - 4;  // the first row's status, its length, the count
  uint32_t text = 0;
  std::memcpy(&text, good.data() + textCountAt, 4);
  for (const uint32_t wrong : {text - 1, text + 1}) {
    std::string packet = good;
    std::memcpy(&packet[textCountAt], &wrong, 4);
    EXPECT_EQ(Read(packet, back, error), DS_EBADPACKET);
    const std::string expected = wrong < text ? "goes past the text byte count " + std::to_string(wrong)
                                              : "the rows hold " + std::to_string(text) + " bytes of text";
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
  SetCpuCounter(system);
}

// A large register cut short inside its rows or its log is refused with the
// message the whole document's parse gives (here forced by a comment among
// the rows' first entries, which keeps the reader from cutting the document
// into slices), a fault before the cut among the entries included.
TEST(PacketRoundTrip, ARegisterCutShortIsRefusedAsTheWholeParseRefusesIt) {
  constexpr uint32_t kRows = 100000;
  const TableData t = NumberedClients(kRows);
  const std::string good = Render(t, DS_FORM_XML);
  const size_t rows = good.find("<row "), log = good.find("<insert ");
  const size_t late_row = good.find("<row ", rows + good.size() / 3);
  struct Case {
    const char* what;
    size_t cut;           // the bytes kept
    bool earlier_fault;   // an entry made malformed well before the cut
  } cases[] = {
      {"in the rows, after a whole row", good.find("<row ", late_row + 1), false},
      {"in the rows, inside a row", late_row + 9, false},
      {"in the rows, inside a row, an earlier row malformed", late_row + 9, true},
      {"in the log, after a whole entry", good.find("<insert ", log + 100000), false},
      {"in the log, inside an entry", good.find("<insert ", log + 100000) + 5, false},
      {"in the log, an earlier row malformed", good.find("<insert ", log + 100000) + 5, true},
      {"right after the log's start tag", log, false},
  };
  for (const Case& c : cases) {
    std::string cut = good.substr(0, c.cut);
    if (c.earlier_fault) cut.replace(cut.find("<row ", rows + 300000), 5, "<row =");
    std::string whole = cut;
    whole.insert(rows + good.substr(rows).find('>') + 1, "<!-- parsed whole -->");
    TableData back;
    std::string error, expected;
    ASSERT_EQ(Read(whole, back, expected), DS_EBADPACKET) << c.what;
    EXPECT_EQ(Read(cut, back, error), DS_EBADPACKET) << c.what;
    EXPECT_EQ(error, expected) << c.what;
  }
}

// A rendering handed on in pieces (as the data file is written) joins up to
// the whole rendering, across the batches its rows are rendered in, and a
// receiver that stops it is told apart from a failure.
TEST(PacketRoundTrip, PiecesOfARenderingJoinUpToTheWholeAndCanBeStopped) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  for (uint32_t i = 0; i < 300000; ++i) {
    AddRow(t, {"Cliente " + std::to_string(i), i % 7 == 0 ? Cell() : Cell("Bel\xC3\xA9m")}, DS_ROW_INSERTED);
    t.log.push_back({DS_LOG_INSERT, i, i});
  }
  for (int form : {DS_FORM_XML, DS_FORM_XML_UTF8, DS_FORM_BINARY}) {
    SCOPED_TRACE("form " + std::to_string(form));
    std::string joined;
    size_t pieces = 0, largest = 0;
    const Status rendered = RenderPacketInPieces(t, form, [&](std::string_view piece) {
      joined.append(piece.data(), piece.size());
      ++pieces;
      largest = std::max(largest, piece.size());
      return true;
    });
    ASSERT_TRUE(rendered.ok()) << rendered.message();
    EXPECT_EQ(joined, Render(t, form));
    // No form is held whole on its way to the sink.
    EXPECT_GT(pieces, 4u);
    EXPECT_LT(largest, joined.size() / 4);

    // Stopped at the second piece.
    const size_t stopAt = 2;
    size_t calls = 0;
    const Status stopped = RenderPacketInPieces(t, form, [&](std::string_view) { return ++calls < stopAt; });
    EXPECT_EQ(stopped.code(), DS_ESTOPPED);
    EXPECT_EQ(calls, stopAt);
    EXPECT_EQ(stopped.message(), "The receiver of the rendering stopped it");
  }
}

// Any conforming XML parser, which normalises line ends and blanks in
// attribute values, must still see every text exactly: the writer leaves
// nothing to normalisation.
TEST(PacketRoundTrip, XmlTextsSurviveAConformingParser) {
  const TableData t = AwkwardTable();
  for (int form : {DS_FORM_XML, DS_FORM_XML_UTF8}) {
    SCOPED_TRACE("form " + std::to_string(form));
    const std::string bytes = Render(t, form);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default));
    std::string seen, expected;
    ds_row r = 0;
    for (pugi::xml_node row : doc.child("table").child("rows").children("row")) {
      for (int c = 0; c < t.column_count(); ++c) {
        const std::string name = "c" + std::to_string(c);
        // Texts with characters XML cannot hold go in hex; the rest as text.
        if (t.is_null(r, c) || row.attribute((name + "-hex").c_str())) continue;
        ASSERT_TRUE(row.attribute(name.c_str())) << "row " << r << " " << name;
        seen += Escaped(row.attribute(name.c_str()).value()) + "\n";
        expected += Escaped(t.text(r, c)) + "\n";
      }
      ++r;
    }
    EXPECT_EQ(r, t.row_count());
    EXPECT_EQ(seen, expected);
  }
}

TEST(PacketRoundTrip, BinaryCutAnywhereIsRefused) {
  const std::string bytes = Render(AwkwardTable(), DS_FORM_BINARY);
  for (size_t n = 0; n < bytes.size(); ++n) {
    TableData t;
    std::string error;
    ASSERT_EQ(Read(bytes.substr(0, n), t, error), DS_EBADPACKET) << "cut at " << n;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.row_count(), 0u);
    EXPECT_EQ(t.column_count(), 0);
  }
}

TEST(PacketRoundTrip, XmlCutAnywhereIsRefusedOrReadWhole) {
  const TableData original = AwkwardTable();
  for (int form : {DS_FORM_XML, DS_FORM_XML_UTF8}) {
    const std::string bytes = Render(original, form);
    for (size_t n = 0; n < bytes.size(); ++n) {
      TableData t;
      std::string error;
      const int status = Read(bytes.substr(0, n), t, error);
      if (status == DS_OK) {
        // Only the blanks after the last tag can go without harm.
        EXPECT_EQ(Describe(t), Describe(original)) << "cut at " << n;
      } else {
        ASSERT_EQ(status, DS_EBADPACKET) << "cut at " << n;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.row_count(), 0u);
      }
    }
  }
}

// Every byte replaced by a few telling values: the reader refuses the packet
// or reads something that renders and reads back to itself.
TEST(PacketRoundTrip, DamagedBytesNeverBreakTheReader) {
  for (int form : kForms) {
    const std::string bytes = Render(NullsOnly(), form);
    const std::string awkward = Render(AwkwardTable(), form);
    for (const std::string* source : {&bytes, &awkward}) {
      for (size_t i = 0; i < source->size(); ++i) {
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, int{'<'}, int{'&'}, int{'"'}, int{'0'}}) {
          std::string damaged = *source;
          damaged[i] = static_cast<char>(value);
          TableData t;
          std::string error;
          const int status = Read(damaged, t, error);
          if (status != DS_OK) {
            ASSERT_EQ(status, DS_EBADPACKET) << "form " << form << ", byte " << i;
            continue;
          }
          const std::string again = Render(t, form);
          TableData back;
          ASSERT_EQ(Read(again, back, error), DS_OK) << error;
          ASSERT_EQ(Describe(back), Describe(t));
        }
      }
    }
  }
}

// What the engine's own changes leave behind (statuses of new versions,
// replaced and deleted rows, the log) is what the packets accept, and comes
// back the same through the public interface.
std::string DescribeThroughInterface(ds_table* t) {
  std::ostringstream o;
  for (ds_row r = 0; r < ds_row_count(t); ++r) {
    unsigned status = 0;
    EXPECT_EQ(ds_row_status(t, r, &status), DS_OK);
    o << r << ":" << status;
    for (int c = 0; c < ds_column_count(t); ++c) {
      ds_value v{};
      EXPECT_EQ(ds_get_value(t, r, c, &v), DS_OK);
      o << " " << (v.is_null ? std::string("NULL") : Escaped(std::string_view(v.text, v.length)));
    }
    o << "\n";
  }
  for (size_t i = 0; i < ds_log_count(t); ++i) {
    ds_log_entry e{};
    EXPECT_EQ(ds_get_log(t, i, &e), DS_OK);
    o << "log " << e.kind << " " << e.row << " " << e.replaced << "\n";
  }
  return o.str();
}

TEST(PacketRoundTrip, ChangesMadeThroughTheEngineComeBack) {
  ds_table* t = ds_create();
  ASSERT_NE(t, nullptr);
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    ASSERT_EQ(ds_define_column(t, name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED), DS_OK);
  auto values = [](const char* a, const char* b) {
    return std::vector<ds_value>{{a, std::strlen(a), 0}, {b, std::strlen(b), 0}, {nullptr, 0, 1}};
  };
  ds_row r[8];
  ASSERT_EQ(ds_insert(t, values("Ana", "Rua A").data(), 3, &r[0]), DS_OK);
  ASSERT_EQ(ds_insert(t, values("Bia", "Rua\tB").data(), 3, &r[1]), DS_OK);
  ASSERT_EQ(ds_insert(t, values("Caio", "Rua \"C\"").data(), 3, &r[2]), DS_OK);
  ASSERT_EQ(ds_modify(t, r[1], values("Bia", "Rua B2").data(), 3, &r[3]), DS_OK);
  ASSERT_EQ(ds_modify(t, r[3], values("Bia", "Rua B3\r\n").data(), 3, &r[4]), DS_OK);
  ASSERT_EQ(ds_delete(t, r[0]), DS_OK);
  ASSERT_EQ(ds_delete(t, r[4]), DS_OK);
  ASSERT_EQ(ds_insert(t, values("Davi \xF0\x9F\x98\x80", "").data(), 3, &r[5]), DS_OK);
  const std::string expected = DescribeThroughInterface(t);

  for (int form : kForms) {
    SCOPED_TRACE("form " + std::to_string(form));
    ASSERT_EQ(ds_set_stream_form(t, form), DS_OK);
    unsigned char* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(ds_render(t, &bytes, &length), DS_OK);
    ds_table* back = ds_create();
    EXPECT_EQ(ds_load(back, bytes, length), DS_OK) << ds_error_text(back, DS_EBADPACKET);
    EXPECT_EQ(DescribeThroughInterface(back), expected);
    ds_free(t, bytes);
    ds_destroy(back);
  }
  ds_destroy(t);
}

// The packet stored with the window definition: a 4-byte count, then a
// binary packet with the register's three columns, six stored rows and seven
// log entries, four of the rows visible.
TEST(PacketRoundTrip, InitialDataPacketHoldsTheSampleRegister) {
  const std::string path = std::string(CADASTRO_SOURCE_DIR) + "/src/ui/InitialData.hex";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string bytes, line;
  while (in >> line) {
    ASSERT_EQ(line.size() % 2, 0u);
    for (size_t i = 0; i < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
  }
  ASSERT_GT(bytes.size(), 4u);
  const uint32_t count = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
                         static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
  ASSERT_EQ(count, bytes.size() - 4);
  EXPECT_EQ(bytes.substr(4, 4), "\x96\x19\xE0\xBD");

  TableData t;
  std::string error;
  ASSERT_EQ(Read(bytes.substr(4), t, error), DS_OK) << error;
  std::string shape;
  for (const Column& c : t.columns)
    shape += c.name + ":" + std::to_string(c.width) + ":" + std::to_string(c.attributes) + " ";
  EXPECT_EQ(shape, "Nome:20:16 Emdereco:20:16 Cidade:20:16 ");

  std::string statuses, visible;
  for (ds_row r = 0; r < t.row_count(); ++r) {
    statuses += std::to_string(t.status(r)) + " ";
    if (t.visible(r)) visible += std::to_string(r + 1) + " ";
    for (int c = 0; c < 3; ++c) {
      EXPECT_FALSE(t.is_null(r, c));
      EXPECT_FALSE(t.text(r, c).empty());
    }
  }
  // inserted; inserted+replaced; inserted; inserted+deleted; inserted; inserted+modified
  EXPECT_EQ(statuses, "1 9 1 5 1 3 ");
  EXPECT_EQ(visible, "1 3 5 6 ");
  std::string log;
  for (const LogEntry& e : t.log) log += std::to_string(e.kind) + ":" + std::to_string(e.row + 1) + " ";
  EXPECT_EQ(log, "1:1 1:2 1:3 1:4 3:4 1:5 2:6 ");
  EXPECT_EQ(t.log.back().replaced + 1, 2u);
}

}  // namespace
}  // namespace ds
