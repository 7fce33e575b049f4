// Reading a large register through a file mapping: the table, the stamp and
// every refusal must be what reading it into memory gives, the mapping's
// pages must not stay resident once the engine has read them, and a file
// another program cuts short meanwhile must neither crash the program nor
// change the outcome.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DataFile.h"
#include "EngineTable.h"
#include "Exceptions.h"
#include "FileStamp.h"
#include "MappedFile.h"
#include "Packets.h"
#include "RegisterFile.h"
#include "TestFiles.h"

namespace cadastro {
namespace {

using test::TempDir;
using test::WriteFile;

// Large enough to be mapped, and for the engine to scan and parse it on
// several threads.
std::vector<uint8_t> LargeRegister(int form) {
  test::PacketBuilder b;
  for (int i = 0; i < 120000; ++i) {
    const std::string n = std::to_string(i);
    b.Insert({"Cliente " + n, "Rua da Paz " + n, i % 3 ? "Lisboa" : "S\xC3\xA3o Paulo"});
  }
  return b.Render(form);
}

// The real file system, with a hook on each mapping made.
class WatchedFileSystem : public FileSystem {
 public:
  std::function<void()> afterMapping;
  int mappings = 0;

  void* MapReadOnly(int fd, size_t length) override {
    void* mapped = FileSystem::MapReadOnly(fd, length);
    if (mapped != MAP_FAILED) {
      ++mappings;
      if (afterMapping) afterMapping();
    }
    return mapped;
  }
};

// How the register in `path` loads when it is read into memory.
struct Outcome {
  RegisterLoad::Found found = RegisterLoad::Found::kNothing;
  std::string refusal;     // the engine's message, when it refused
  std::string rendering;   // the loaded table, as XML
  uint64_t hash = 0;
};

std::string RenderXml(EngineTable& table) {
  const std::vector<uint8_t> xml = table.Render(DS_FORM_XML);
  return std::string(xml.begin(), xml.end());
}

Outcome ReadIntoMemory(const std::string& path) {
  std::unique_ptr<EngineTable> table;
  RegisterRead read = ReadRegisterFile(FileSystem::Posix(), path, EngineStartCheck(table));
  Outcome out;
  out.hash = read.stamp.hash;
  if (!read.content) return out;
  out.found = read.content->empty() ? RegisterLoad::Found::kEmpty : RegisterLoad::Found::kLoaded;
  if (out.found == RegisterLoad::Found::kEmpty) return out;
  try {
    table->Load(*read.content);
    out.rendering = RenderXml(*table);
  } catch (const EDBClient& e) {
    out.refusal = e.Message();
  }
  return out;
}

Outcome LoadThrough(FileSystem& fs, const std::string& path) {
  std::unique_ptr<EngineTable> table;
  Outcome out;
  try {
    RegisterLoad loaded = LoadRegisterFile(fs, path, table);
    out.found = loaded.found;
    out.hash = loaded.stamp.hash;
    if (loaded.found == RegisterLoad::Found::kLoaded) out.rendering = RenderXml(*table);
  } catch (const EDBClient& e) {
    out.found = RegisterLoad::Found::kLoaded;
    out.refusal = e.Message();
  }
  return out;
}

void ExpectSame(const Outcome& mapped, const Outcome& copied) {
  EXPECT_EQ(mapped.found, copied.found);
  EXPECT_EQ(mapped.refusal, copied.refusal);
  EXPECT_TRUE(mapped.rendering == copied.rendering) << "the loaded tables differ";
  // A save compares the file it finds with the stamp's hash.
  if (copied.refusal.empty()) {
    EXPECT_EQ(mapped.hash, copied.hash);
  }
}

TEST(MappedRead, ALargeRegisterLoadsAsItsCopyDoesInEveryForm) {
  TempDir dir;
  std::vector<uint8_t> withNul = LargeRegister(DS_FORM_XML);
  withNul[withNul.size() / 2] = 0;
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"plain XML", LargeRegister(DS_FORM_XML)},
      {"UTF-8 XML", LargeRegister(DS_FORM_XML_UTF8)},
      {"binary", LargeRegister(DS_FORM_BINARY)},
      // Refused at the NUL, with the place the reading into memory names.
      {"XML with a NUL halfway", withNul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.bytes.size(), size_t{4} << 20) << "too small to be mapped";
    WriteFile(dir / "cadastro.xml", c.bytes);
    WatchedFileSystem fs;
    const Outcome mapped = LoadThrough(fs, dir / "cadastro.xml");
    EXPECT_EQ(fs.mappings, 1);
    ExpectSame(mapped, ReadIntoMemory(dir / "cadastro.xml"));
  }
}

// The resident part of the mapping at `address`, from /proc/self/smaps.
size_t ResidentKb(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return static_cast<size_t>(-1);
  char line[512];
  bool inside = false;
  size_t kb = static_cast<size_t>(-1);
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long begin = 0, end = 0;
    // A mapping's first line begins "begin-end "; no field's line parses so.
    if (std::sscanf(line, "%lx-%lx ", &begin, &end) == 2) {
      inside = reinterpret_cast<uintptr_t>(address) >= begin && reinterpret_cast<uintptr_t>(address) < end;
    } else if (inside && std::sscanf(line, "Rss: %zu kB", &kb) == 1) {
      break;
    }
  }
  std::fclose(smaps);
  return kb;
}

TEST(MappedRead, TheEngineLetsGoOfTheMappedPagesItHasRead) {
  TempDir dir;
  for (int form : {DS_FORM_XML, DS_FORM_XML_UTF8}) {
    SCOPED_TRACE(form);
    const std::vector<uint8_t> packet = LargeRegister(form);
    WriteFile(dir / "cadastro.xml", packet);
    std::optional<FileContent> content =
        ReadDataFileContentAt(FileSystem::Posix(), AT_FDCWD, dir / "cadastro.xml", "cadastro.xml");
    ASSERT_TRUE(content && content->Mapping());
    // Every page brought in, as a reading that let go of nothing leaves it.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < content->Size(); i += 4096) sum = static_cast<uint8_t>(sum + content->Data()[i]);
    ASSERT_GT(ResidentKb(content->Data()), packet.size() / 1024 / 2);
    EngineTable table(EngineLibrary::Load());
    LoadContent(table, *content);
    EXPECT_EQ(table.RowCount(), 120000u);
    // A few steps per reading thread may stay; the whole file must not.
    EXPECT_LT(ResidentKb(content->Data()), packet.size() / 1024 / 4);
  }
}

TEST(MappedRead, AFileCutShortWhileMappedIsReadAgainAsItIsNow) {
  // Cut short as soon as it is mapped: the first reading of the mapping
  // (the XML's search for a NUL, a binary packet's hash) meets the new end.
  TempDir dir;
  const struct Case {
    const char* name;
    int form;
    double keep;  // of the register, after the cut
  } cases[] = {
      {"XML cut in half", DS_FORM_XML, 0.5},
      {"binary cut in half", DS_FORM_BINARY, 0.5},
      {"XML cut to nothing", DS_FORM_XML, 0},
      {"binary cut to its first bytes", DS_FORM_BINARY, 0.000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> packet = LargeRegister(c.form);
    const std::string path = dir / "cadastro.xml";
    WriteFile(path, packet);
    WatchedFileSystem fs;
    fs.afterMapping = [&] { ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(packet.size() * c.keep)), 0); };
    const Outcome mapped = LoadThrough(fs, path);
    EXPECT_EQ(fs.mappings, 1);
    ExpectSame(mapped, ReadIntoMemory(path));
  }
}

TEST(MappedRead, AFileCutShortWhileTheEngineReadsItIsNoCrash) {
  TempDir dir;
  const std::vector<uint8_t> packet = LargeRegister(DS_FORM_XML);
  const std::string path = dir / "cadastro.xml";
  WriteFile(path, packet);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<MappedFile> mapping = MappedFile::Map(FileSystem::Posix(), fd, packet.size());
  close(fd);
  ASSERT_TRUE(mapping);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(packet.size() / 3)), 0);
  const FileContent content(std::move(mapping), packet.size());
  EngineTable table(EngineLibrary::Load());
  // The engine's threads read zeros past the cut: a refusal, not a crash.
  EXPECT_THROW(LoadContent(table, content), EDBClient);
  EXPECT_TRUE(content.Mapping()->CutShort());
  EXPECT_EQ(table.RowCount(), 0u);
}

// The descriptors of this process open on `path`.
int DescriptorsOn(const std::string& path) {
  int found = 0;
  char target[4096];
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const ssize_t n = readlink(entry.path().c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++found;
  }
  return found;
}

TEST(MappedRead, AMappingHoldsNoDescriptorOfItsFile) {
  // The save drops a replaced file's cached pages through a descriptor of
  // its own: a mapping kept open for the session needs none.
  TempDir dir;
  const std::vector<uint8_t> packet = LargeRegister(DS_FORM_BINARY);
  WriteFile(dir / "cadastro.xml", packet);
  const std::string path = std::filesystem::canonical(dir / "cadastro.xml").string();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<MappedFile> mapping = MappedFile::Map(FileSystem::Posix(), fd, packet.size());
  close(fd);
  ASSERT_TRUE(mapping);
  EXPECT_EQ(DescriptorsOn(path), 0);
  EXPECT_EQ(std::memcmp(mapping->Data(), packet.data(), packet.size()), 0);
}

TEST(MappedRead, TheStampsHashOfAFileReadInPiecesIsThatOfTheWhole) {
  // The save hashes the file it finds in pieces; the stamp's hash was made
  // over the whole mapping on several threads. They must agree, or every
  // save of a file written just before it was read would go aside.
  std::vector<uint8_t> bytes((size_t{9} << 20) + 123);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  for (size_t size : {size_t{0}, size_t{1}, size_t{4} << 20, (size_t{4} << 20) + 1, bytes.size()}) {
    for (size_t piece : {size_t{1} << 20, (size_t{3} << 20) + 7, bytes.size()}) {
      SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
      ReadBytesHasher hasher;
      for (size_t at = 0; at < size; at += piece) hasher.Add(bytes.data() + at, std::min(piece, size - at));
      EXPECT_EQ(hasher.Value(), HashOfReadBytes(bytes.data(), size));
    }
  }
  std::vector<uint8_t> changed = bytes;
  changed[changed.size() - 1] ^= 1;
  EXPECT_NE(HashOfReadBytes(changed.data(), changed.size()), HashOfReadBytes(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace cadastro
