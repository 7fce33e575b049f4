// The journal is written and read in pieces of a fixed size, so that a large
// register is never held twice in memory.
#include "SaveJournal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "ContentHasher.h"
#include "OwnedFile.h"
#include "PathParts.h"
#include "StateFolder.h"

namespace cadastro {
namespace {

constexpr uint8_t kMagic[8] = {'C', 'D', 'S', 'J', 'R', 'N', 'L', '1'};  // stored format
constexpr size_t kHeaderWords = 6;
constexpr size_t kHeaderBytes = kHeaderWords * 8;
constexpr size_t kPiece = size_t{256} * 1024;

struct Header {
  uint64_t device = 0, inode = 0, oldSize = 0, newSize = 0, newHash = 0;
  uint64_t oldHash = 0;  // from the journal's end
};

void PutWord(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetWord(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

JournalPlace Beside(const DataFolder& folder) {
  const std::string name = "." + FileNameOf(folder.Target()) + ".journal";
  return {folder.Descriptor(), folder.Beside(name), folder.Beside("."), FolderOf(folder.Target()) + "/" + name};
}

JournalPlace InStateFolder(const std::string& folder, const struct stat& data) {
  char key[64];
  snprintf(key, sizeof key, "/%llx-%llx.journal", static_cast<unsigned long long>(data.st_dev),
           static_cast<unsigned long long>(data.st_ino));
  const std::string path = folder + key;
  return {AT_FDCWD, path, folder, path};
}

// Reads `size` bytes of `fd` from where it stands, hands each piece to
// `take`, and returns 0 or errno (EIO when the file ends early).
template <class Take>
int Stream(FileSystem& fs, int fd, uint64_t size, std::vector<uint8_t>& buffer, Take take) {
  while (size > 0) {
    const size_t want = size < buffer.size() ? static_cast<size_t>(size) : buffer.size();
    size_t got = 0;
    if (int error = ReadUpTo(fs, fd, buffer.data(), want, got)) return error;
    if (got != want) return EIO;
    if (int error = take(buffer.data(), got)) return error;
    size -= got;
  }
  return 0;
}

// The data file's content hash, read from its start; false when it cannot
// be read whole.
bool HashOfFile(FileSystem& fs, int fd, uint64_t size, uint64_t& hash) {
  std::vector<uint8_t> buffer(kPiece);
  ContentHasher hasher;
  int error = fs.Lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
  if (error == 0)
    error = Stream(fs, fd, size, buffer, [&](const uint8_t* p, size_t n) {
      hasher.Add(p, n);
      return 0;
    });
  hash = hasher.Value();
  return error == 0;
}

// Reads and checks a whole journal: its header, and its old bytes against
// their hash. False for a journal cut short or not a journal at all.
bool ReadComplete(FileSystem& fs, OwnedFile& journal, Header& header) {
  struct stat st;
  uint8_t head[kHeaderBytes];
  size_t got = 0;
  if (fs.Fstat(journal.Descriptor(), &st) != 0 || journal.ReadUpTo(head, sizeof head, got) != 0 || got != sizeof head ||
      memcmp(head, kMagic, sizeof kMagic) != 0)
    return false;
  header.device = GetWord(head + 8);
  header.inode = GetWord(head + 16);
  header.oldSize = GetWord(head + 24);
  header.newSize = GetWord(head + 32);
  header.newHash = GetWord(head + 40);
  if (static_cast<uint64_t>(st.st_size) != kHeaderBytes + header.oldSize + 8) return false;
  std::vector<uint8_t> buffer(kPiece);
  ContentHasher hasher;
  if (Stream(fs, journal.Descriptor(), header.oldSize, buffer, [&](const uint8_t* p, size_t n) {
        hasher.Add(p, n);
        return 0;
      }) != 0)
    return false;
  uint8_t tail[8];
  if (journal.ReadUpTo(tail, sizeof tail, got) != 0 || got != sizeof tail) return false;
  header.oldHash = GetWord(tail);
  return header.oldHash == hasher.Value();
}

// Copies the old bytes of `journal` (read whole and checked) back into the
// data file, cuts it to their length and syncs it.
int CopyBack(FileSystem& fs, OwnedFile& journal, const Header& header, int dataFd) {
  if (fs.Lseek(journal.Descriptor(), static_cast<off_t>(kHeaderBytes), SEEK_SET) < 0 ||
      fs.Lseek(dataFd, 0, SEEK_SET) != 0)
    return errno;
  std::vector<uint8_t> buffer(kPiece);
  int error = Stream(fs, journal.Descriptor(), header.oldSize, buffer,
                     [&](const uint8_t* p, size_t n) { return WriteAll(fs, dataFd, p, n); });
  if (error == 0 && fs.Ftruncate(dataFd, static_cast<off_t>(header.oldSize)) != 0) error = errno;
  if (error == 0 && fs.Fsync(dataFd) != 0) error = errno;
  return error;
}

}  // namespace

SaveJournal::SaveJournal(FileSystem& fs, const DataFolder& folder) : fs_(fs), folder_(folder) {}

int SaveJournal::WriteAt(const JournalPlace& place, int dataFd, const struct stat& data, uint64_t newSize,
                         uint64_t newHash) {
  // Readable by no one who may not read the data file itself.
  OwnedFile journal(fs_, fs_.OpenAt(place.dir, place.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                    (data.st_mode & 0666) | 0600));
  if (!journal.IsOpen()) return errno;
  const auto fail = [&](int error) {
    (void)journal.Close();
    fs_.UnlinkAt(place.dir, place.name);
    return error;
  };
  uint8_t head[kHeaderBytes];
  memcpy(head, kMagic, sizeof kMagic);
  PutWord(head + 8, static_cast<uint64_t>(data.st_dev));
  PutWord(head + 16, static_cast<uint64_t>(data.st_ino));
  PutWord(head + 24, static_cast<uint64_t>(data.st_size));
  PutWord(head + 32, newSize);
  PutWord(head + 40, newHash);
  if (int error = journal.WriteAll(head, sizeof head)) return fail(error);
  if (fs_.Lseek(dataFd, 0, SEEK_SET) != 0) return fail(errno);

  std::vector<uint8_t> buffer(kPiece);
  ContentHasher hasher;
  int error = Stream(fs_, dataFd, static_cast<uint64_t>(data.st_size), buffer, [&](const uint8_t* p, size_t n) {
    hasher.Add(p, n);
    return journal.WriteAll(p, n);
  });
  if (error != 0) return fail(error);
  uint8_t tail[8];
  PutWord(tail, hasher.Value());
  if ((error = journal.WriteAll(tail, sizeof tail)) != 0) return fail(error);
  if ((error = journal.Sync()) != 0) return fail(error);
  if ((error = journal.Close()) != 0) return fail(error);
  // The journal's name must last as well before anything is overwritten.
  if ((error = SyncFolderAt(fs_, place.dir, place.folder)) != 0) return fail(error);
  return 0;
}

int SaveJournal::Write(int dataFd, const struct stat& data, uint64_t newSize, uint64_t newHash) {
  // Beside the file, any user who opens it by that name finds the journal;
  // in the state folder, any of its names does. A file of several names
  // (hard links) is opened by any of them, so its journal goes there first;
  // the other place serves when the first takes no new file or has no room.
  const std::string folder = UserStateFolder(fs_);
  const int folderError = errno;
  std::vector<JournalPlace> places;
  if (data.st_nlink > 1 && !folder.empty()) places.push_back(InStateFolder(folder, data));
  places.push_back(Beside(folder_));
  if (data.st_nlink <= 1 && !folder.empty()) places.push_back(InStateFolder(folder, data));

  int firstError = 0, lastError = folder.empty() ? folderError : 0;
  for (const JournalPlace& place : places) {
    const int error = WriteAt(place, dataFd, data, newSize, newHash);
    if (error == 0) {
      place_ = place;
      written_ = true;
      return 0;
    }
    if (firstError == 0) firstError = error;
    lastError = error;
  }
  // A folder that takes no new file says less than why the other failed.
  return firstError == EACCES || firstError == EPERM ? lastError : firstError;
}

int SaveJournal::RollBack(int dataFd) {
  OwnedFile journal(fs_, fs_.OpenAt(place_.dir, place_.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0));
  Header header;
  if (!journal.IsOpen()) return errno;
  if (!ReadComplete(fs_, journal, header)) return EIO;
  return CopyBack(fs_, journal, header, dataFd);
}

void SaveJournal::Remove() {
  if (!written_) return;
  if (fs_.UnlinkAt(place_.dir, place_.name) == 0) (void)SyncFolderAt(fs_, place_.dir, place_.folder);
  written_ = false;
}

bool InterruptedSaveMayExist(FileSystem& fs, const DataFolder& folder) {
  struct stat st;
  const JournalPlace beside = Beside(folder);
  if (fs.StatAt(beside.dir, beside.name, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  const std::string state = UserStateFolderPath();
  struct stat data;
  return !state.empty() && fs.StatAt(folder.Descriptor(), folder.FileName(), &data, 0) == 0 &&
         fs.Lstat(InStateFolder(state, data).name, &st) == 0;
}

std::string RecoverInterruptedSave(FileSystem& fs, const DataFolder& folder, const std::string& name) {
  const int dir = folder.Descriptor();
  std::vector<JournalPlace> places = {Beside(folder)};
  const std::string state = UserStateFolderPath();
  struct stat data;
  if (!state.empty() && fs.StatAt(dir, folder.FileName(), &data, 0) == 0) places.push_back(InStateFolder(state, data));

  std::string notice;
  for (const JournalPlace& place : places) {
    OwnedFile journal(fs, fs.OpenAt(place.dir, place.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0));
    if (!journal.IsOpen()) continue;
    Header header;
    // Never complete: the save stopped before its first overwrite.
    if (!ReadComplete(fs, journal, header)) {
      fs.UnlinkAt(place.dir, place.name);
      continue;
    }
    // The file of that name is another one now (replaced by someone's rename).
    if (fs.StatAt(dir, folder.FileName(), &data, 0) != 0 || static_cast<uint64_t>(data.st_dev) != header.device ||
        static_cast<uint64_t>(data.st_ino) != header.inode) {
      fs.UnlinkAt(place.dir, place.name);
      continue;
    }
    OwnedFile file(fs, fs.OpenAt(dir, folder.FileName(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0));
    if (!file.IsOpen()) continue;  // kept for someone who may write the file
    const uint64_t size = static_cast<uint64_t>(data.st_size);
    uint64_t hash = 0;
    const bool hashed = HashOfFile(fs, file.Descriptor(), size, hash);
    // Cut short after its new bytes were synced, or before the first
    // overwrite: the file is whole, and only the journal is left to remove.
    if (hashed &&
        ((size == header.newSize && hash == header.newHash) || (size == header.oldSize && hash == header.oldHash))) {
      fs.UnlinkAt(place.dir, place.name);
      continue;
    }
    if (CopyBack(fs, journal, header, file.Descriptor()) != 0) continue;
    if (file.Close() != 0) continue;
    fs.UnlinkAt(place.dir, place.name);
    (void)SyncFolderAt(fs, place.dir, place.folder);
    notice = name;
    notice +=
        " had been left incomplete by a save that was cut short; it is put back as it was before "
        "that save, from ";
    notice += place.shown;
    notice += '.';
  }
  return notice;
}

}  // namespace cadastro
