// Data files that are not what the table wrote: cut short at every byte, with
// counts far beyond their size, deeply nested or entity-laden XML, invalid
// UTF-8, cells and change-log entries naming what does not exist. Opening the
// table from any of them must fail with the engine's message, leave the table
// closed, and leave the file exactly as it was (its bytes and its time stamp),
// also once the table is destroyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "ClientDataSet.h"
#include "Exceptions.h"
#include "Packets.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

using Bytes = std::vector<uint8_t>;

class HostileFile : public ::testing::Test {
 protected:
  // Opens a table from `bytes` in the data file. Returns the error as
  // "<class>: <message>", or "opened <rows>" when the table opened.
  std::string Open(const Bytes& bytes) {
    const std::string path = dir_ / "cadastro.xml";
    WriteFile(path, bytes);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    std::string result;
    {
      auto ds = std::make_unique<TClientDataSet>(nullptr);
      ds->SetName("ClientDataSet1");
      ds->SetFileName(path);
      ds->SetData(SamplePacket());
      try {
        ds->Open();
        result = "opened " + std::to_string(ds->RecordCount());
      } catch (const Exception& e) {
        result = std::string(e.ClassName()) + ": " + e.Message();
        EXPECT_FALSE(ds->Active());
      }
    }
    EXPECT_EQ(ReadFile(path), bytes) << "the file was changed";
    EXPECT_EQ(StatOf(path).st_mtim.tv_sec, 1000000000) << "the file was written";
    return result;
  }

  TempDir dir_;
};

constexpr const char* kRefused = "EDBClient: Invalid data packet: ";

bool Refused(const std::string& result) {
  return result.rfind(kRefused, 0) == 0 && result.size() > std::string(kRefused).size() + 10;
}

// Little-endian u32 at `offset`.
void Put32(Bytes& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// Where the row count of a binary packet of the client columns sits: after
// the signature, the version, the column count, each column (name length,
// name, type, width, attributes) and the parameter count.
size_t RowCountOffset() {
  size_t offset = 4 + 2 + 4;
  for (const TestColumn& c : ClientColumns()) offset += 4 + c.name.size() + 1 + 2 + 1;
  return offset + 4;
}

// The XML form of the sample with `from` replaced by `to`.
Bytes EditedXml(const std::string& from, const std::string& to) {
  std::string xml = ToString(SamplePacket(DS_FORM_XML));
  const size_t at = xml.find(from);
  EXPECT_NE(at, std::string::npos) << "the sample's XML holds no " << from;
  if (at != std::string::npos) xml.replace(at, from.size(), to);
  return ToBytes(xml);
}

TEST_F(HostileFile, EveryCutOfABinaryPacketIsRefused) {
  const Bytes whole = SamplePacket(DS_FORM_BINARY);
  for (size_t length = 1; length < whole.size(); ++length) {
    const std::string result = Open(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    ASSERT_TRUE(Refused(result)) << "cut at " << length << ": " << result;
  }
}

TEST_F(HostileFile, EveryCutOfAnXmlPacketIsRefusedUnlessOnlyBlanksAreCut) {
  const Bytes whole = SamplePacket(DS_FORM_XML);
  const std::string full = Open(whole);
  ASSERT_EQ(full, "opened 4");
  for (size_t length = 1; length < whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
    const std::string result = Open(cut);
    const bool onlyBlanksCut = ToString(whole).find_first_not_of(" \t\r\n", length) == std::string::npos;
    if (onlyBlanksCut) {
      ASSERT_EQ(result, full) << "cut at " << length;
    } else {
      ASSERT_TRUE(Refused(result)) << "cut at " << length << ": " << result;
    }
  }
}

TEST_F(HostileFile, HostileContentIsRefusedWithWhatIsWrong) {
  const Bytes binary = SamplePacket(DS_FORM_BINARY);
  Bytes hugeColumns = {0x96, 0x19, 0xE0, 0xBD, 0x01, 0x00};
  hugeColumns.resize(20, 0);
  Put32(hugeColumns, 6, 0x80000000u);
  Bytes hugeRows = binary;
  Put32(hugeRows, RowCountOffset(), 0x80000000u);
  Bytes hugeText = binary;
  Put32(hugeText, RowCountOffset() + 4, 0xFFFFFFFFu);
  Bytes badCell = binary;  // the first cell: status, then length 9 "Ana Souza"
  badCell.at(RowCountOffset() + 8 + 1 + 2) = 0xFF;
  Bytes badLog = binary;  // the last entry: modify, its row, the row it replaces
  Put32(badLog, badLog.size() - 4, 42);

  // Ten levels of ten references each: 10^10 letters once expanded.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE table [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  for (char e = 'b'; e <= 'k'; ++e) {
    bomb += std::string("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(e - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<table version=\"1\"><columns><column name=\"&k;\" type=\"string\" width=\"20\"/></columns>"
          "<rows/></table>\n";

  std::string nested = "<?xml version=\"1.0\"?>\n<table version=\"1\"><columns/><rows>";
  for (int i = 0; i < 100000; ++i) nested += "<row>";
  for (int i = 0; i < 100000; ++i) nested += "</row>";
  nested += "</rows></table>\n";

  struct Case {
    const char* what;
    Bytes bytes;
    const char* says;  // a part of the message
  };
  const Case cases[] = {
      {"a 2 GB column count in 20 bytes", hugeColumns, "column count"},
      {"a 2 GB row count", hugeRows, "row count"},
      {"a 4 GB text size", hugeText, "text byte count"},
      {"invalid UTF-8 in a binary cell", badCell, "UTF-8"},
      {"a binary log entry replacing a row that does not exist", badLog, "row 42"},
      {"an entity bomb", ToBytes(bomb), "document type"},
      {"100,000 nested elements", ToBytes(nested), "unexpected content"},
      {"an undeclared entity", EditedXml("Recife", "&lol;"), "line"},
      {"invalid UTF-8 in an XML text", EditedXml("Recife", "Rec\xC3\x28"), "UTF-8"},
      {"an overlong UTF-8 form", EditedXml("Recife", "Rec\xC0\xAF"), "UTF-8"},
      {"a UTF-8 surrogate", EditedXml("Recife", "Rec\xED\xA0\x80"), "UTF-8"},
      {"a code point past U+10FFFF", EditedXml("Recife", "Rec\xF4\x90\x80\x80"), "UTF-8"},
      {"a reference to a surrogate", EditedXml("Recife", "Rec&#xD800;"), "U+D800"},
      {"a cell for a fourth column", EditedXml("c2=\"Recife\"", "c3=\"Recife\""), "c3"},
      {"a deletion of a row that does not exist", EditedXml("<delete row=\"3\"/>", "<delete row=\"99\"/>"),
       "row 99"},
      {"a modification of a row that does not exist", EditedXml("replaced=\"1\"", "replaced=\"42\""), "row 42"},
      {"a row count beyond what a table holds", EditedXml("<insert row=\"0\"/>", "<insert row=\"4294967296\"/>"),
       "4294967296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string result = Open(c.bytes);
    EXPECT_TRUE(Refused(result)) << result;
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
  }
}

}  // namespace
}  // namespace cadastro::test
