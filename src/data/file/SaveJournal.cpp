// The journal is written and read in pieces of a fixed size, so that a large
// register is never held twice in memory, and its header's sizes are checked
// against the journal's and the data file's own before anything else is
// read, so that a journal of any size is judged in bounded time.
#include "SaveJournal.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "OwnedFile.h"
#include "PathParts.h"
#include "StateFolder.h"
#include "SystemErrorText.h"

namespace cadastro {
namespace {

constexpr uint8_t kMagic1[8] = {'C', 'D', 'S', 'J', 'R', 'N', 'L', '1'};  // stored format, read only
constexpr uint8_t kMagic2[8] = {'C', 'D', 'S', 'J', 'R', 'N', 'L', '2'};  // stored format
constexpr size_t kHeader1Bytes = size_t{6} * 8;
constexpr size_t kHeader2Bytes = 8 + SaveJournal::kSaveIdBytes + size_t{7} * 8;
constexpr size_t kPiece = size_t{256} * 1024;
constexpr mode_t kJournalPermissions = 0600;
// Added to a journal's name while it is written.
const char* const kUnfinished = ".new";
// Journal flags: a FIFO or a link at the name must neither block nor lead
// the journal elsewhere.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

struct Header {
  int version = 0;
  uint8_t saveId[SaveJournal::kSaveIdBytes] = {};
  uint64_t device = 0, inode = 0, oldSize = 0, newSize = 0, newHash = 0;
  uint64_t pieceCount = 0;  // 0 in the earlier layout, which has none
  uint64_t piecesAt = 0, oldAt = 0;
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
  return {folder.Descriptor(), folder.Beside(name), folder.Beside("."), PathBeside(folder.Target(), name)};
}

JournalPlace InStateFolder(const std::string& folder, const struct stat& data) {
  char key[64];
  snprintf(key, sizeof key, "/%llx-%llx.journal", static_cast<unsigned long long>(data.st_dev),
           static_cast<unsigned long long>(data.st_ino));
  const std::string path = folder + key;
  return {AT_FDCWD, path, folder, path};
}

// The places a journal of the data file in `folder` may lie in.
std::vector<JournalPlace> PlacesOf(FileSystem& fs, const DataFolder& folder) {
  std::vector<JournalPlace> places = {Beside(folder)};
  const std::string state = UserStateFolderPath();
  struct stat data;
  if (!state.empty() && fs.StatAt(folder.Descriptor(), folder.FileName(), &data, 0) == 0)
    places.push_back(InStateFolder(state, data));
  return places;
}

std::string UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "with id " + std::to_string(uid);
}

void MakeSaveId(uint8_t (&id)[SaveJournal::kSaveIdBytes]) {
  if (getrandom(id, sizeof id, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof id)) return;
  // No random source yet (early at boot): the clock and the process still
  // tell one save from another.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  PutWord(id, static_cast<uint64_t>(now.tv_sec) ^ (static_cast<uint64_t>(getpid()) << 40));
  PutWord(id + 8, static_cast<uint64_t>(now.tv_nsec));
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

// Moves `fd` to `offset`; 0 or errno.
int SeekTo(FileSystem& fs, int fd, uint64_t offset) {
  const off_t at = fs.Lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return errno;
  return at == static_cast<off_t>(offset) ? 0 : EIO;
}

// Reads exactly `count` bytes of `fd`; 0 or errno (EIO when it ends early).
int ReadExactly(FileSystem& fs, int fd, uint8_t* buffer, size_t count) {
  size_t got = 0;
  if (const int error = ReadUpTo(fs, fd, buffer, count, got)) return error;
  return got == count ? 0 : EIO;
}

// Reads the header of `journal`, whose status is `st`, and checks its sizes
// against the journal's length before anything else is read. "" when it is
// sound, otherwise what is wrong with it.
std::string ReadHeader(FileSystem& fs, int journal, const struct stat& st, Header& header) {
  uint8_t head[kHeader2Bytes];
  size_t got = 0;
  int error = SeekTo(fs, journal, 0);
  if (error == 0) error = ReadUpTo(fs, journal, head, sizeof head, got);
  if (error != 0) return "it cannot be read (" + SystemErrorText(error) + ")";
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  const char* const notAJournal = "it is not a journal of a save";
  const char* const wrongLength = "its length does not match its header: it was cut short or added to";
  if (got >= kHeader2Bytes && memcmp(head, kMagic2, sizeof kMagic2) == 0) {
    header.version = 2;
    memcpy(header.saveId, head + 8, sizeof header.saveId);
    const uint8_t* word = head + 8 + sizeof header.saveId;
    header.device = GetWord(word);
    header.inode = GetWord(word + 8);
    header.oldSize = GetWord(word + 16);
    header.newSize = GetWord(word + 24);
    header.newHash = GetWord(word + 32);
    const uint64_t pieceBytes = GetWord(word + 40);
    header.pieceCount = GetWord(word + 48);
    if (pieceBytes != kDigestPieceBytes ||
        header.pieceCount != header.newSize / kDigestPieceBytes + (header.newSize % kDigestPieceBytes != 0))
      return notAJournal;
    header.piecesAt = kHeader2Bytes;
    // Each part no longer than the journal, so that the sum cannot overflow.
    if (header.pieceCount > length / 8 || header.oldSize > length) return wrongLength;
    header.oldAt = header.piecesAt + header.pieceCount * 8;
  } else if (got >= kHeader1Bytes && memcmp(head, kMagic1, sizeof kMagic1) == 0) {
    header.version = 1;
    header.device = GetWord(head + 8);
    header.inode = GetWord(head + 16);
    header.oldSize = GetWord(head + 24);
    header.newSize = GetWord(head + 32);
    header.newHash = GetWord(head + 40);
    if (header.oldSize > length) return wrongLength;
    header.oldAt = kHeader1Bytes;
  } else {
    return notAJournal;
  }
  if (header.oldAt + header.oldSize + 8 != length) return wrongLength;
  return {};
}

// Whether the journal's own check holds: the hash at its end, of all before
// it (of the old bytes alone in the earlier layout).
bool CheckHolds(FileSystem& fs, int journal, const Header& header) {
  const uint64_t from = header.version == 1 ? header.oldAt : 0;
  if (fs.Lseek(journal, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) return false;
  std::vector<uint8_t> buffer(kPiece);
  ContentHasher hasher;
  if (Stream(fs, journal, header.oldAt + header.oldSize - from, buffer, [&](const uint8_t* p, size_t n) {
        hasher.Add(p, n);
        return 0;
      }) != 0)
    return false;
  uint8_t tail[8];
  size_t got = 0;
  return ReadUpTo(fs, journal, tail, sizeof tail, got) == 0 && got == sizeof tail && GetWord(tail) == hasher.Value();
}

// How the data file stands to the save the journal recorded.
enum class Fit {
  kNew,         // the new content, whole: the save was done
  kOld,         // the old content, whole: nothing was overwritten yet
  kBetween,     // each piece old or new: a save cut short
  kOther,       // anything else: the journal is not this file's
  kUnreadable,  // the file or the journal could not be read
};

// Whether one piece of the file, `now` at offset `at` (`length` bytes, the
// file ending there or further), holds the old bytes (`old`, zeros beyond
// the old length) or the new ones at its place.
bool PieceFits(const uint8_t* now, const uint8_t* old, size_t length, uint64_t at, uint64_t fileSize,
               const Header& header, const std::vector<uint64_t>& pieces, bool& allOld) {
  if (memcmp(now, old, length) == 0) return true;
  allOld = false;
  if (at >= header.newSize || at / kDigestPieceBytes >= pieces.size()) return false;
  const uint64_t newEnd = std::min<uint64_t>(at + kDigestPieceBytes, header.newSize);
  if (fileSize < newEnd) return false;  // the new bytes of this piece are not all there
  const size_t newLength = static_cast<size_t>(newEnd - at);
  if (HashOfPiece(now, newLength) != pieces[at / kDigestPieceBytes]) return false;
  // Behind the end of a shorter new content, the old bytes until the cut.
  return memcmp(now + newLength, old + newLength, length - newLength) == 0;
}

// Compares the data file (`fileSize` bytes) with the save, piece by piece;
// `error` tells why when the answer is kUnreadable.
Fit Compare(FileSystem& fs, int journal, const Header& header, int file, uint64_t fileSize, int& error) {
  // Only the pieces that lie within the file are looked at.
  std::vector<uint64_t> pieces;
  const uint64_t needed = std::min(header.pieceCount, fileSize / kDigestPieceBytes + 1);
  if (needed > 0) {
    std::vector<uint8_t> words(static_cast<size_t>(needed) * 8);
    error = SeekTo(fs, journal, header.piecesAt);
    if (error == 0) error = ReadExactly(fs, journal, words.data(), words.size());
    if (error != 0) return Fit::kUnreadable;
    pieces.resize(static_cast<size_t>(needed));
    for (size_t i = 0; i < pieces.size(); ++i) pieces[i] = GetWord(words.data() + 8 * i);
  }
  error = SeekTo(fs, journal, header.oldAt);
  if (error == 0) error = SeekTo(fs, file, 0);
  if (error != 0) return Fit::kUnreadable;
  std::vector<uint8_t> now(kPiece), old(kPiece);
  ContentHasher whole;
  bool allFit = true, allOld = true;
  for (uint64_t at = 0; at < fileSize; at += kPiece) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kPiece, fileSize - at));
    const size_t oldLength =
        at < header.oldSize ? static_cast<size_t>(std::min<uint64_t>(length, header.oldSize - at)) : 0;
    error = ReadExactly(fs, file, now.data(), length);
    if (error == 0) error = ReadExactly(fs, journal, old.data(), oldLength);
    if (error != 0) return Fit::kUnreadable;
    std::fill(old.begin() + static_cast<std::ptrdiff_t>(oldLength), old.end(), uint8_t{0});
    whole.Add(now.data(), length);
    for (size_t offset = 0; allFit && offset < length; offset += kDigestPieceBytes) {
      const size_t part = std::min(kDigestPieceBytes, length - offset);
      allFit = PieceFits(now.data() + offset, old.data() + offset, part, at + offset, fileSize, header, pieces, allOld);
    }
  }
  if (fileSize == header.newSize && whole.Value() == header.newHash) return Fit::kNew;
  if (!allFit) return Fit::kOther;
  return allOld && fileSize == header.oldSize ? Fit::kOld : Fit::kBetween;
}

// Copies the old bytes of `journal` (checked) back into the data file, cuts
// it to their length and syncs it.
int CopyBack(FileSystem& fs, int journal, const Header& header, int dataFd) {
  if (fs.Lseek(journal, static_cast<off_t>(header.oldAt), SEEK_SET) < 0 || fs.Lseek(dataFd, 0, SEEK_SET) != 0)
    return errno;
  std::vector<uint8_t> buffer(kPiece);
  int error = Stream(fs, journal, header.oldSize, buffer,
                     [&](const uint8_t* p, size_t n) { return WriteAll(fs, dataFd, p, n); });
  if (error == 0 && fs.Ftruncate(dataFd, static_cast<off_t>(header.oldSize)) != 0) error = errno;
  if (error == 0 && fs.Fsync(dataFd) != 0) error = errno;
  return error;
}

std::string TimeSuffix() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

void Remove(FileSystem& fs, const JournalPlace& place) {
  if (fs.UnlinkAt(place.dir, place.name) == 0) (void)SyncFolderAt(fs, place.dir, place.folder);
}

// Renames the journal beside itself, the time added, never over another
// file, and puts its new path in `aside`; 0, or the errno of the failure.
int SetAside(FileSystem& fs, const JournalPlace& place, std::string& aside) {
  const std::string suffix = "-" + TimeSuffix();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string tail = attempt == 1 ? suffix : suffix + "-" + std::to_string(attempt);
    struct stat st;
    if (fs.StatAt(place.dir, place.name + tail, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) return errno;
    if (fs.RenameAt(place.dir, place.name, place.name + tail) != 0) return errno;
    (void)SyncFolderAt(fs, place.dir, place.folder);
    aside = place.shown + tail;
    return 0;
  }
  return EEXIST;
}

// What one place's journal came to.
struct Found {
  std::string notice;
  std::string refusal;
};

Found SetAsideBecause(FileSystem& fs, const JournalPlace& place, const std::string& name, const std::string& why,
                      bool mayHoldOldContent) {
  Found found;
  std::string aside;
  const int error = SetAside(fs, place, aside);
  found.notice = place.shown + " is not applied to " + name + " (" + why + "); ";
  if (error != 0) {
    found.notice += "it could not be set aside (" + SystemErrorText(error) + ") and is left as it is";
  } else {
    found.notice += "it is set aside as " + aside + ", and " + name + " is left as it is";
    if (mayHoldOldContent)
      found.notice += ". If " + name + " does not open, keep that file: it holds the content from before a save";
  }
  found.notice += '.';
  return found;
}

std::string KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

Found Refused(const JournalPlace& place, const struct stat& st, const std::string& name) {
  Found found;
  if (!S_ISREG(st.st_mode)) {
    found.refusal = place.shown + " is " + KindOf(st) + ", not a journal of a save; remove it";
  } else {
    found.refusal = place.shown + " belongs to user " + UserName(st.st_uid) +
                    ", not to this user; it is the journal of a save of " + name +
                    " by that user that was cut short, and only `cadastro-tool check` run by that user puts it back";
  }
  return found;
}

// Removes a journal of ours that a save was still writing when it stopped:
// the save had not overwritten anything yet.
void RemoveUnfinished(FileSystem& fs, const JournalPlace& place) {
  const std::string unfinished = place.name + kUnfinished;
  struct stat st;
  if (fs.StatAt(place.dir, unfinished, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    fs.UnlinkAt(place.dir, unfinished);
}

Found RecoverFrom(FileSystem& fs, const DataFolder& folder, const JournalPlace& place, const std::string& name) {
  RemoveUnfinished(fs, place);
  struct stat st;
  OwnedFile journal;
  if (const int error = journal.OpenAt(fs, place.dir, place.name, kReadFlags)) {
    if (error == ENOENT || fs.StatAt(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Refused(place, st, name);
    Found found;
    found.refusal = place.shown + " cannot be opened (" + SystemErrorText(error) + ")";
    return found;
  }
  if (fs.Fstat(journal.Descriptor(), &st) != 0) {
    Found found;
    found.refusal = place.shown + " cannot be read (" + SystemErrorText(errno) + ")";
    return found;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Refused(place, st, name);
  if (st.st_nlink != 1) return SetAsideBecause(fs, place, name, "it has other names as well", false);

  Header header;
  if (std::string wrong = ReadHeader(fs, journal.Descriptor(), st, header); !wrong.empty())
    return SetAsideBecause(fs, place, name, wrong, true);
  if (header.version == 2 && (st.st_mode & 07777) != kJournalPermissions)
    return SetAsideBecause(fs, place, name, "others may write it", false);
  const int dir = folder.Descriptor();
  struct stat data;
  if (fs.StatAt(dir, folder.FileName(), &data, 0) != 0 || !S_ISREG(data.st_mode) ||
      static_cast<uint64_t>(data.st_dev) != header.device || static_cast<uint64_t>(data.st_ino) != header.inode)
    return SetAsideBecause(fs, place, name, "it was written for another file", false);
  const uint64_t size = static_cast<uint64_t>(data.st_size);
  if (size < std::min(header.oldSize, header.newSize) || size > std::max(header.oldSize, header.newSize))
    return SetAsideBecause(fs, place, name, "the file's length is neither of that save's", false);

  Found found;
  OwnedFile file;
  struct stat opened;
  int error = file.OpenAt(fs, dir, folder.FileName(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (error == 0 && fs.Fstat(file.Descriptor(), &opened) != 0) error = errno;
  if (error != 0) {
    // Kept for a user who may write the file.
    found.notice = name + " may have been left incomplete by a save that was cut short, and cannot be put back from " +
                   place.shown + " (" + SystemErrorText(error) + "); the journal is kept for a user who may write " +
                   name + ".";
    return found;
  }
  if (opened.st_dev != data.st_dev || opened.st_ino != data.st_ino || opened.st_size != data.st_size) return {};
  switch (Compare(fs, journal.Descriptor(), header, file.Descriptor(), size, error)) {
    case Fit::kNew:
    case Fit::kOld:
      // Cut short after its new bytes were synced, or before the first
      // overwrite: the file is whole, and only the journal is left to remove.
      Remove(fs, place);
      return {};
    case Fit::kOther:
      return SetAsideBecause(fs, place, name,
                             "the file holds other content than that save's, or the journal is damaged", true);
    case Fit::kUnreadable:
      found.notice =
          name + " cannot be compared with " + place.shown + " (" + SystemErrorText(error) + "); the journal is kept.";
      return found;
    case Fit::kBetween: break;
  }
  // Read whole only now, when its old bytes are to be put back: a journal
  // that is not this file's is judged by as much of it as the file is long.
  if (!CheckHolds(fs, journal.Descriptor(), header))
    return SetAsideBecause(fs, place, name, "it is damaged: its check fails", true);
  error = CopyBack(fs, journal.Descriptor(), header, file.Descriptor());
  if (error == 0) error = file.Close();
  if (error != 0) {
    found.notice = name + " was left incomplete by a save that was cut short, and putting it back from " + place.shown +
                   " failed (" + SystemErrorText(error) +
                   "); the journal is kept, for the next start to try again.";
    return found;
  }
  Remove(fs, place);
  found.notice = name +
                 " had been left incomplete by a save that was cut short; it is put back as it was before "
                 "that save, from " +
                 place.shown + ".";
  return found;
}

}  // namespace

SaveJournal::SaveJournal(FileSystem& fs, const DataFolder& folder) : fs_(fs), folder_(folder) {}

int SaveJournal::WriteAt(const JournalPlace& place, int dataFd, const struct stat& data, const ContentDigest& next) {
  // Never over a journal already there: that one is another save's.
  struct stat st;
  if (fs_.StatAt(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  const std::string unfinished = place.name + kUnfinished;
  OwnedFile journal;
  if (const int error = journal.OpenAt(fs_, place.dir, unfinished, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                       kJournalPermissions))
    return error;
  const auto fail = [&](int error) {
    (void)journal.Close();
    fs_.UnlinkAt(place.dir, unfinished);
    return error;
  };
  // Created by someone else's umask or a file system that ignores modes:
  // the journal is readable by its owner only, whatever it holds.
  if (fs_.Fchmod(journal.Descriptor(), kJournalPermissions) != 0) return fail(errno);

  ContentHasher hasher;
  const auto put = [&](const uint8_t* p, size_t n) {
    hasher.Add(p, n);
    return journal.WriteAll(p, n);
  };
  uint8_t head[kHeader2Bytes];
  memcpy(head, kMagic2, sizeof kMagic2);
  memcpy(head + 8, saveId_, sizeof saveId_);
  uint8_t* word = head + 8 + sizeof saveId_;
  PutWord(word, static_cast<uint64_t>(data.st_dev));
  PutWord(word + 8, static_cast<uint64_t>(data.st_ino));
  PutWord(word + 16, static_cast<uint64_t>(data.st_size));
  PutWord(word + 24, next.size);
  PutWord(word + 32, next.hash);
  PutWord(word + 40, kDigestPieceBytes);
  PutWord(word + 48, next.pieces.size());
  if (int error = put(head, sizeof head)) return fail(error);
  std::vector<uint8_t> buffer(kPiece);
  for (size_t i = 0; i < next.pieces.size();) {
    size_t n = 0;
    for (; i < next.pieces.size() && n + 8 <= buffer.size(); ++i, n += 8) PutWord(buffer.data() + n, next.pieces[i]);
    if (int error = put(buffer.data(), n)) return fail(error);
  }
  if (fs_.Lseek(dataFd, 0, SEEK_SET) != 0) return fail(errno);
  if (int error = Stream(fs_, dataFd, static_cast<uint64_t>(data.st_size), buffer, put)) return fail(error);
  uint8_t tail[8];
  PutWord(tail, hasher.Value());
  int error = journal.WriteAll(tail, sizeof tail);
  if (error == 0) error = journal.Sync();
  if (error == 0) error = journal.Close();
  if (error != 0) return fail(error);
  // Complete and synced: only now does it take the journal's name, which
  // must last as well before anything is overwritten.
  if (fs_.RenameAt(place.dir, unfinished, place.name) != 0) return fail(errno);
  if ((error = SyncFolderAt(fs_, place.dir, place.folder)) != 0) {
    fs_.UnlinkAt(place.dir, place.name);
    return error;
  }
  return 0;
}

std::string SaveJournal::Write(int dataFd, const struct stat& data, const ContentDigest& next) {
  MakeSaveId(saveId_);
  // Beside the file, any user who opens it by that name finds the journal;
  // in the state folder, any of its names does. A file of several names
  // (hard links) is opened by any of them, so its journal goes there first;
  // the other place serves when the first takes no new file or has no room.
  std::string folder;
  const int folderError = UserStateFolder(fs_, folder);
  const JournalPlace beside = Beside(folder_);
  std::vector<JournalPlace> places;
  if (data.st_nlink > 1 && !folder.empty()) places.push_back(InStateFolder(folder, data));
  places.push_back(beside);
  if (data.st_nlink <= 1 && !folder.empty()) places.push_back(InStateFolder(folder, data));

  int firstError = 0, besideError = 0, stateError = folder.empty() ? folderError : 0;
  for (const JournalPlace& place : places) {
    const int error = WriteAt(place, dataFd, data, next);
    if (error == 0) {
      place_ = place;
      written_ = true;
      return {};
    }
    if (firstError == 0) firstError = error;
    (place.name == beside.name ? besideError : stateError) = error;
  }
  const auto refused = [](int error) { return error == EACCES || error == EPERM || error == EROFS; };
  // The folder takes no new file, and there is no state folder to write in
  // either: that is what is missing, not a permission on the file.
  if (refused(besideError) && (refused(stateError) || stateError == ENOENT || stateError == ENOTDIR)) {
    const std::string state = UserStateFolderPath();
    return "a save in place needs a writable state folder for its journal, and " +
           (state.empty() ? std::string("there is no home folder to hold one")
                          : state + " cannot be written (" + SystemErrorText(stateError) + ")");
  }
  // A folder that takes no new file says less than why the other failed.
  return SystemErrorText(refused(firstError) && stateError != 0 ? stateError : firstError);
}

int SaveJournal::RollBack(int dataFd) {
  OwnedFile journal;
  if (const int error = journal.OpenAt(fs_, place_.dir, place_.name, kReadFlags)) return error;
  struct stat st;
  Header header;
  if (fs_.Fstat(journal.Descriptor(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || !ReadHeader(fs_, journal.Descriptor(), st, header).empty() || header.version != 2 ||
      memcmp(header.saveId, saveId_, sizeof saveId_) != 0 || !CheckHolds(fs_, journal.Descriptor(), header))
    return EIO;
  return CopyBack(fs_, journal.Descriptor(), header, dataFd);
}

void SaveJournal::Remove() {
  if (!written_) return;
  cadastro::Remove(fs_, place_);
  written_ = false;
}

bool InterruptedSaveMayExist(FileSystem& fs, const DataFolder& folder) {
  struct stat st;
  for (const JournalPlace& place : PlacesOf(fs, folder))
    if (fs.StatAt(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
        fs.StatAt(place.dir, place.name + kUnfinished, &st, AT_SYMLINK_NOFOLLOW) == 0)
      return true;
  return false;
}

std::vector<std::string> SetAsideJournals(FileSystem& fs, const DataFolder& folder) {
  std::vector<std::string> found;
  for (const JournalPlace& place : PlacesOf(fs, folder)) {
    const std::string name = FileNameOf(place.name) + "-";
    std::vector<std::string> names;
    if (fs.ListFolderAt(place.dir, place.folder, names) != 0) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names)
      if (entry.compare(0, name.size(), name) == 0) found.push_back(PathBeside(place.shown, entry));
  }
  return found;
}

Recovery RecoverInterruptedSave(FileSystem& fs, const DataFolder& folder, const std::string& name) {
  Recovery recovery;
  for (const JournalPlace& place : PlacesOf(fs, folder)) {
    Found found = RecoverFrom(fs, folder, place, name);
    if (!found.notice.empty()) recovery.notice += (recovery.notice.empty() ? "" : "\n") + found.notice;
    if (!found.refusal.empty()) {
      recovery.refusal = std::move(found.refusal);
      break;
    }
  }
  return recovery;
}

}  // namespace cadastro
