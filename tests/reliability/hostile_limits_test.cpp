// Hostile data files that aim at time and memory rather than at the checks:
// counts of billions in a few bytes, a million nested elements, an entity
// bomb, a 64 MB text, a 64 MB comment, a million rows. The table opens each
// in a process of its own, which must end within the time limit, either
// refusing the file or holding what it says, with its peak memory bounded
// by a small multiple of the file's size, never by a count it announces;
// and the file must be left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr long kMiB = 1024;  // in KiB

long Field(const std::string& out, const std::string& key) {
  const size_t at = out.find(key + " ");
  return at == std::string::npos ? -1 : std::atol(out.c_str() + at + key.size() + 1);
}

std::string Xml(const std::string& columns, const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<table version=\"1\">\n<columns>" + columns + "</columns>\n<rows>" + rows +
         "</rows>\n</table>\n";
}

const std::string kColumn = "<column name=\"Nome\" type=\"string\" width=\"20\"/>";

TEST(HostileLimits, TimeAndMemoryStayBoundedWhateverTheFileAnnounces) {
  Bytes hugeColumns = {0x96, 0x19, 0xE0, 0xBD, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80};
  hugeColumns.resize(20, 0);

  std::string nested;
  nested.reserve(12u << 20);
  for (int i = 0; i < 1000000; ++i) nested += "<row>";
  for (int i = 0; i < 1000000; ++i) nested += "</row>";

  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE table [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  for (char e = 'b'; e <= 'k'; ++e) {
    bomb += std::string("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(e - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<table version=\"1\"><columns>" + kColumn + "</columns><rows><row c0=\"&k;\"/></rows></table>\n";

  std::string millionRows;
  millionRows.reserve(8u << 20);
  for (int i = 0; i < 1000000; ++i) millionRows += "<row/>\n";

  struct Case {
    const char* what;
    std::function<std::string()> make;
    const char* result;  // the first line the table reports
  };
  const Case cases[] = {
      {"a 2 GB column count in 20 bytes", [&] { return ToString(hugeColumns); }, "EDBClient: Invalid data packet"},
      {"an XML row count of 4 billion",
       [&] {
         std::string x = Xml(kColumn, "<row/>");
         return x.replace(x.find("<rows>"), 6, "<rows count=\"4000000000\">");
       },
       "EDBClient: Invalid data packet"},
      {"a million nested elements", [&] { return Xml(kColumn, nested); }, "EDBClient: Invalid data packet"},
      {"an entity bomb", [&] { return bomb; }, "EDBClient: Invalid data packet"},
      {"a 64 MB text in a cell", [&] { return Xml(kColumn, "<row c0=\"" + std::string(64u << 20, 'x') + "\"/>"); },
       "EDBClient: Invalid data packet"},
      {"a 64 MB comment", [&] { return Xml(kColumn, "<!--" + std::string(64u << 20, '-').replace(0, 1, "x") + "x-->"); },
       "rows 0"},
      {"a million rows", [&] { return Xml(kColumn, millionRows); }, "rows 1000000"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string content = c.make();
    WriteFile(dir / "cadastro.xml", content);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "cadastro.xml").c_str(), old, 0), 0);

    ProcessOptions o;
    o.folder = dir.path();
    o.timeoutSeconds = 120;
    const ProcessResult r = RunProcess({TABLE_DRIVER, "cadastro.xml", "open"}, o);
    ASSERT_FALSE(r.timedOut) << "the table did not finish opening in " << o.timeoutSeconds << " s";
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')).rfind(c.result, 0), 0u) << r.Describe();

    // The process may hold the file a few times over while it reads it;
    // nothing more than that and a fixed allowance.
    const long sizeKb = static_cast<long>(content.size() / 1024);
    const long vm = Field(r.out, "vm-peak-growth-kb"), rss = Field(r.out, "rss-peak-growth-kb");
    ASSERT_GE(vm, 0) << r.Describe();
    ASSERT_GE(rss, 0) << r.Describe();
    EXPECT_LT(rss, 8 * sizeKb + 256 * kMiB) << "peak resident size grew by " << rss / kMiB << " MiB";
    EXPECT_LT(vm, 8 * sizeKb + 1024 * kMiB) << "peak virtual size grew by " << vm / kMiB << " MiB";
    std::printf("%-32s %7ld KiB file: peak resident +%ld MiB, peak virtual +%ld MiB\n", c.what, sizeKb,
                rss / kMiB, vm / kMiB);

    EXPECT_TRUE(ToString(ReadFile(dir / "cadastro.xml")) == content) << "the file was changed";
    EXPECT_EQ(StatOf(dir / "cadastro.xml").st_mtim.tv_sec, 1000000000) << "the file was written";
  }
}

TEST(HostileLimits, HugeFilesThatCannotBePacketsAreRefusedFromTheirFirstBytes) {
  // A name that leads to a device, whose content has no end, and a sparse
  // file of 2 GiB: neither begins as a packet does, so neither is read on.
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"a device without end", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"a sparse 2 GiB file",
       [](const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir / "cadastro.xml");
    ProcessOptions o;
    o.folder = dir.path();
    o.timeoutSeconds = 60;
    o.memoryLimit = 4LL << 30;  // keeps a reader without bound from taking the machine
    const ProcessResult r = RunProcess({TABLE_DRIVER, "cadastro.xml", "open"}, o);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1) << r.Describe();
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "EDBClient: Invalid data packet: the bytes begin with neither the binary signature nor an XML "
              "declaration");
    EXPECT_LT(Field(r.out, "rss-peak-growth-kb"), 16 * kMiB) << r.Describe();
  }
}

TEST(HostileLimits, ARegisterFollowedByAGigabyteOfNulsIsRefusedAtItsFirstNul) {
  // A whole register, then a sparse hole: the start is sound, and the first
  // NUL behind it ends the reading with the message a whole reading gives.
  TempDir dir;
  const std::vector<uint8_t> packet = NamesPacket("Ana Bia Caio", DS_FORM_XML);
  WriteFile(dir / "cadastro.xml", packet);
  ASSERT_EQ(truncate((dir / "cadastro.xml").c_str(), off_t{1} << 30), 0);
  ProcessOptions o;
  o.folder = dir.path();
  o.timeoutSeconds = 60;
  o.memoryLimit = 4LL << 30;
  const ProcessResult r = RunProcess({TABLE_DRIVER, "cadastro.xml", "open"}, o);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1) << r.Describe();
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "EDBClient: Invalid data packet: the XML holds a NUL byte at byte " + std::to_string(packet.size()));
  // Reading it whole would take its gigabyte; the room reserved for it is
  // never touched (AddressSanitizer's shadow of that room stays under the
  // bound too).
  EXPECT_LT(Field(r.out, "rss-peak-growth-kb"), 256 * kMiB) << "the file was read on past its first NUL";
}

#ifdef CADASTRO_TOOL
TEST(HostileLimits, TheToolRefusesAFileFromItsFirstBytesAsTheWindowDoes) {
  // A gigabyte of NULs, sparse on disk: no packet begins so, and neither
  // program reads more than its first bytes to say so.
  TempDir dir;
  const int fd = open((dir / "cadastro.xml").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
  close(fd);
  ProcessOptions o;
  o.folder = dir.path();
  for (const std::vector<std::string>& program :
       {std::vector<std::string>{CADASTRO_TOOL, "check"}, std::vector<std::string>{TABLE_DRIVER, "cadastro.xml", "open"}}) {
    SCOPED_TRACE(program[0]);
    const ProcessResult r = RunProcess(program, o);
    EXPECT_EQ(r.exitStatus, 1) << r.Describe();
    EXPECT_LT(r.maxRssKb, 200 * kMiB) << "the file was read whole";
  }
}
#endif

}  // namespace
}  // namespace cadastro::test
