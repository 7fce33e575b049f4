// The data file on POSIX: reading in bounded memory, and writing through
// DataFileWriter.
#include "DataFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "BinaryPacketMagic.h"
#include "DataFileWriter.h"
#include "Exceptions.h"
#include "MappedFile.h"
#include "ParallelBlocks.h"
#include "OwnedFile.h"
#include "PathParts.h"
#include "SystemErrorText.h"
#include "dsengine.h"

namespace cadastro {
namespace {

// The most that is read from a data file that is not a regular file.
constexpr size_t kMaxUnsizedBytes = 64u << 20;
// How many first bytes are judged before the rest is read: enough for the
// binary signature or an XML declaration behind a byte-order mark.
constexpr size_t kStartBytes = 64;
// The rest is read in pieces of this size.
constexpr size_t kPieceBytes = size_t{64} * 1024;
// Regular files of this size or more are mapped rather than copied: below
// it a copy costs less than setting up a mapping.
constexpr size_t kMappedBytes = 4u << 20;
// A mapping is searched a block at a time, each let go of once searched.
constexpr size_t kMappedStep = 1u << 20;

std::string Reason(int error) { return SystemErrorText(error); }

// Asks for huge pages in the whole 2 MiB blocks of [p, p + size). Filling a
// hundred megabytes of fresh memory in 4 KiB pages costs a page fault each,
// which takes longer than the reading itself; a hint only, ignored where
// it does not apply.
void AdviseHugePages(void* p, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{1} << 21;
  // Offsets from `p`, so that the advice is given through `p` itself.
  const size_t misalignment = static_cast<size_t>(reinterpret_cast<uintptr_t>(p) % kHuge);
  const size_t skip = misalignment == 0 ? 0 : kHuge - misalignment;
  if (size <= skip) return;
  const size_t whole = (size - skip) / kHuge * kHuge;
  if (whole > 0) (void)madvise(static_cast<char*>(p) + skip, whole, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

// Reads up to `count` bytes into `buffer`, fewer only at the end of the
// file. THROWS EFOpenError "Cannot read file <name>: <reason>".
size_t ReadUpTo(OwnedFile& file, uint8_t* buffer, size_t count, const std::string& name) {
  size_t done = 0;
  if (int error = file.ReadUpTo(buffer, count, done))
    throw EFOpenError("Cannot read file " + name + ": " + Reason(error));
  return done;
}

// Where a reading that stops at the first NUL byte ends in `mapping`, the
// bytes before `from` already seen: at the end of the 64 KiB piece, counted
// from `from`, that holds the first NUL, as the reading in pieces stops
// there; at the end of the mapping when there is none. Searched a block at
// a time on a few threads, each block let go of once searched.
size_t EndOfPieceWithNul(const MappedFile& mapping, size_t from) {
  const uint8_t* bytes = mapping.Data() + from;
  const size_t size = mapping.Size() - from;
  std::atomic<size_t> first{size};
  ForEachBlock(size, kMappedStep, [&](size_t, size_t begin, size_t end) {
    // Past a NUL found already, nothing counts.
    if (begin < first.load(std::memory_order_relaxed)) {
      if (const void* nul = memchr(bytes + begin, 0, end - begin)) {
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
        size_t seen = first.load();
        while (at < seen && !first.compare_exchange_weak(seen, at)) {
        }
      }
    }
    mapping.Release(from + begin, from + end);
  });
  const size_t nul = first.load();
  if (nul == size) return mapping.Size();
  return std::min(mapping.Size(), from + (nul / kPieceBytes + 1) * kPieceBytes);
}

std::optional<FileContent> Read(FileSystem& fs, int dir, const std::string& file, const std::string& name,
                                const StartCheck& checkStart, bool mayMap) {
  struct stat st;
  if (fs.StatAt(dir, file, &st, 0) != 0) {
    // No entry (or a dangling link): there is no data file. Anything else,
    // such as a folder we may not search, is a file we cannot open.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }

  // O_NONBLOCK keeps a FIFO of that name from blocking the start-up.
  OwnedFile in;
  if (in.OpenAt(fs, dir, file, O_RDONLY | O_CLOEXEC | O_NONBLOCK) != 0) throw EFOpenError("Cannot open file " + name);
  const auto fail = [&](int error) { throw EFOpenError("Cannot read file " + name + ": " + Reason(error)); };
  // The size of the file as opened is all that is read: a file that grows
  // meanwhile is not followed. Anything but a regular file (a device such as
  // /dev/zero, a FIFO) may never end, so it is read only up to a bound.
  if (fs.Fstat(in.Descriptor(), &st) != 0) fail(errno);
  const bool sized = S_ISREG(st.st_mode);
  const size_t limit = sized ? static_cast<size_t>(std::max<off_t>(st.st_size, 0)) : kMaxUnsizedBytes;

  uint8_t start[kStartBytes];
  const size_t first = ReadUpTo(in, start, std::min(limit, sizeof start), name);
  if (first == 0) return FileContent();
  if (checkStart) checkStart(start, first);
  // A start that the engine took for XML: the engine refuses XML at its
  // first NUL byte, naming where it stands, so nothing behind it needs
  // reading, and a register followed by gigabytes of NULs is refused after
  // the piece that holds the first one.
  const bool stopAtNul = checkStart && !StartsAsBinaryPacket(start, first);

  if (mayMap && sized && limit >= kMappedBytes) {
    if (std::unique_ptr<MappedFile> mapping = MappedFile::Map(fs, in.Descriptor(), limit)) {
      const size_t size = stopAtNul ? EndOfPieceWithNul(*mapping, first) : limit;
      if (!mapping->CutShort()) return FileContent(std::move(mapping), size);
      // Cut short while searched: read again, into memory, as it is now.
      mapping.reset();
      in = OwnedFile();
      return Read(fs, dir, file, name, checkStart, false);
    }
  }

  // Room for the whole file at once: growing by doubling would copy a large
  // register several times over and touch twice its size in fresh memory.
  std::vector<uint8_t> content;
  try {
    content.reserve(sized ? limit : first);
  } catch (const std::bad_alloc&) {
    fail(ENOMEM);
  }
  if (sized) AdviseHugePages(content.data(), content.capacity());
  content.insert(content.end(), start, start + first);
  uint8_t buffer[kPieceBytes];
  while (content.size() < limit) {
    const size_t n = ReadUpTo(in, buffer, std::min(sizeof buffer, limit - content.size()), name);
    if (n == 0) break;
    try {
      content.insert(content.end(), buffer, buffer + n);
    } catch (const std::bad_alloc&) {
      fail(ENOMEM);
    }
    if (stopAtNul && memchr(buffer, 0, n) != nullptr) break;
  }
  // Still more behind the bound of a file without a size: refused.
  if (!sized && content.size() == limit && ReadUpTo(in, buffer, 1, name) > 0) fail(EFBIG);
  return FileContent(std::move(content));
}

}  // namespace

FileContent::FileContent() = default;
FileContent::FileContent(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
FileContent::FileContent(std::unique_ptr<MappedFile> mapping, size_t size)
    : mapping_(std::move(mapping)), size_(size) {}
FileContent::FileContent(FileContent&&) noexcept = default;
FileContent& FileContent::operator=(FileContent&&) noexcept = default;
FileContent::~FileContent() = default;

const uint8_t* FileContent::Data() const { return mapping_ ? mapping_->Data() : bytes_.data(); }

std::vector<uint8_t> FileContent::TakeBytes() && {
  if (mapping_) bytes_.assign(mapping_->Data(), mapping_->Data() + size_);
  mapping_.reset();
  size_ = 0;
  return std::move(bytes_);
}

void FileContent::Release() {
  mapping_.reset();
  bytes_.clear();
  size_ = 0;
}

std::optional<std::vector<uint8_t>> ReadDataFile(FileSystem& fs, const std::string& name,
                                                 const StartCheck& checkStart) {
  return ReadDataFileAt(fs, AT_FDCWD, name, name, checkStart);
}

std::optional<std::vector<uint8_t>> ReadDataFileAt(FileSystem& fs, int dir, const std::string& file,
                                                   const std::string& name, const StartCheck& checkStart) {
  std::optional<FileContent> content = Read(fs, dir, file, name, checkStart, false);
  if (!content) return std::nullopt;
  return std::move(*content).TakeBytes();
}

std::optional<FileContent> ReadDataFileContentAt(FileSystem& fs, int dir, const std::string& file,
                                                 const std::string& name, const StartCheck& checkStart) {
  return Read(fs, dir, file, name, checkStart, true);
}

void WriteDataFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteDataFile(fs, name, bytes.data(), bytes.size());
}

void WriteDataFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size) {
  DataFileWriter writer(fs, name);
  writer.Save(WholeContent(bytes, size));
}

int StreamFormForFileName(const std::string& name) {
  std::string extension = name.substr(ExtensionStart(name));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".xml" ? DS_FORM_XML : DS_FORM_BINARY;
}

}  // namespace cadastro
