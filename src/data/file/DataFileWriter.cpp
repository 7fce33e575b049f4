// Replacing the data file with plain POSIX calls, every result checked. Root
// passes every permission check of the kernel, so a file without any write
// bit is refused here explicitly, as a read-only file must be.
#include "DataFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "ContentDigest.h"
#include "ContentHasher.h"
#include "Exceptions.h"
#include "LeftoverTempFiles.h"
#include "PathParts.h"
#include "ReplacedFileCache.h"
#include "SaveJournal.h"
#include "SystemErrorText.h"
#include "TempFileName.h"

namespace cadastro {
namespace {

constexpr int kTempAttempts = 100;
// The zeros that take the room of a longer content where fallocate is missing.
constexpr size_t kReservePiece = size_t{256} * 1024;
// The whole pages in which a save in place overwrites the file.
constexpr size_t kOverwritePiece = 64 * kDigestPieceBytes;

}  // namespace

DataFileWriter::DataFileWriter(FileSystem& fs, const std::string& name, std::shared_ptr<const DataFolder> place,
                               std::optional<FileOwnership> former)
    : fs_(fs), name_(name), place_(place ? std::move(place) : DataFolder::Open(fs, name)) {
  const std::string cannotCreate = "Cannot create file " + name;
  const int dir = place_->Descriptor();
  const std::string& file = place_->FileName();

  // Not followed: a link here now is one that cannot be followed (a loop),
  // or one that appeared since the folder was opened.
  existed_ = fs_.StatAt(dir, file, &previous_, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed_) {
    if (S_ISDIR(previous_.st_mode) || S_ISLNK(previous_.st_mode)) throw EFCreateError(cannotCreate);
    const bool writable =
        (previous_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && fs_.AccessAt(dir, file, W_OK) == 0;
    if (!writable) throw EFCreateError(cannotCreate);
    takeOver_ = FileOwnership{previous_.st_mode & 07777, previous_.st_uid, previous_.st_gid};
  } else if (errno != ENOENT) {
    throw EFCreateError(cannotCreate);
  } else {
    takeOver_ = former;
  }

  RemoveLeftoverTempFiles(fs_, *place_);

  // A rename would replace only this one of the file's names; the others
  // would keep the old content. Such a file is written in place, and so is
  // one in a folder where we may not create a file. Any other reason the
  // temporary file cannot be made (a full disk, a read-only file system)
  // would fail in place too, so it is reported instead.
  const bool regular = existed_ && S_ISREG(previous_.st_mode);
  const bool linked = regular && previous_.st_nlink > 1;
  int createError = 0;
  if (!linked && CreateTemp(createError)) {
    open_ = true;  // from here on, a failure removes the temporary file
    TakeOverOwnerAndMode();
  } else if (regular && (linked || createError == EACCES || createError == EPERM)) {
    // Read as well: the old bytes are copied into the journal first.
    if (file_.OpenAt(fs_, dir, file, O_RDWR | O_CLOEXEC | O_NOFOLLOW) != 0) throw EFCreateError(cannotCreate);
    inPlace_ = true;
    open_ = true;
  } else {
    throw EFCreateError(cannotCreate);
  }
}

DataFileWriter::~DataFileWriter() { Abort(); }

bool DataFileWriter::CreateTemp(int& error) {
  // Created with the final bits at once: narrowing them afterwards would let
  // whoever opens the file in between keep reading it. The umask can only
  // take bits away from these.
  const mode_t mode = takeOver_ ? (takeOver_->permissions & 0777) : 0666;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp_ = place_->Beside(TempFileName(FileNameOf(place_->Target()), getpid(), RandomNameNumber()));
    error = file_.OpenAt(fs_, place_->Descriptor(), temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (error == 0) return true;
    if (error != EEXIST && error != EINTR) break;
  }
  temp_.clear();
  return false;
}

// The new file takes the old one's place, so it takes its owner (where
// allowed: only root may) and its permission bits. The bits are set again
// only where the umask or the change of owner took some away; they never
// grow beyond the data file's.
void DataFileWriter::TakeOverOwnerAndMode() {
  if (!takeOver_) return;
  const uid_t owner = takeOver_->owner;
  const gid_t group = takeOver_->group;
  const bool ownerKnown = owner != static_cast<uid_t>(-1) && group != static_cast<gid_t>(-1);
  if (ownerKnown && (owner != geteuid() || group != getegid()))
    (void)fs_.Fchown(file_.Descriptor(), owner, group);  // best effort
  struct stat now;
  if (fs_.Fstat(file_.Descriptor(), &now) != 0) Fail(errno);
  const mode_t wanted = takeOver_->permissions & 07777;
  if ((now.st_mode & 07777) != wanted && fs_.Fchmod(file_.Descriptor(), wanted) != 0) Fail(errno);
}

void DataFileWriter::Save(const ContentPieces& content) {
  if (inPlace_)
    SaveInPlace(content);
  else
    SaveByRename(content);
}

void DataFileWriter::SaveByRename(const ContentPieces& content) {
  std::optional<ReplacedFileCache> replaced(std::in_place, place_->Descriptor(), place_->FileName());
  try {
    content([this](const uint8_t* piece, size_t size) {
      if (int error = file_.WriteAll(piece, size)) Fail(error);
    });
  } catch (...) {
    Abort();
    throw;
  }
  if (int error = file_.Sync()) Fail(error);
  if (int error = file_.Close()) Fail(error);
  replaced.reset();
  if (fs_.RenameAt(place_->Descriptor(), temp_, place_->FileName()) != 0) Fail(errno);
  open_ = false;

  // The rename is only durable once the folder is synced. A folder that we
  // may not open (write and search permission without read) cannot be
  // synced by us at all: the new file is in place and whole, and the
  // rename is as durable as the file system makes it by itself.
  const int error = SyncFolderAt(fs_, place_->Descriptor(), place_->Beside("."));
  if (error != 0 && error != EACCES && error != EPERM) Fail(error);
}

int DataFileWriter::ReserveInPlace(off_t oldSize, off_t newSize) {
  if (newSize <= oldSize) return 0;
  if (fs_.Fallocate(file_.Descriptor(), FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // No fallocate here: zeros are written beyond the old end first, which
  // takes the room without touching an old byte.
  const std::vector<uint8_t> zeros(kReservePiece);
  int error = fs_.Lseek(file_.Descriptor(), oldSize, SEEK_SET) == oldSize ? 0 : errno;
  for (off_t at = oldSize; error == 0 && at < newSize;) {
    const size_t part = static_cast<size_t>(std::min<off_t>(newSize - at, static_cast<off_t>(zeros.size())));
    error = file_.WriteAll(zeros.data(), part);
    at += static_cast<off_t>(part);
  }
  if (error == 0) error = file_.Sync();
  if (error != 0) (void)fs_.Ftruncate(file_.Descriptor(), oldSize);
  return error;
}

void DataFileWriter::SaveInPlace(const ContentPieces& content) {
  // The journal records the new length, hash and the hashes of its pieces
  // before the first old byte is overwritten: a file found holding them
  // later was saved whole, or in part by this save.
  ContentDigest measured;
  try {
    ContentDigester digester;
    content([&](const uint8_t* piece, size_t size) { digester.Add(piece, size); });
    measured = digester.Finish();
  } catch (const std::bad_alloc&) {
    Fail(ENOMEM);
  } catch (...) {
    Abort();
    throw;
  }
  const uint64_t newSize = measured.size;
  struct stat old;
  if (fs_.Fstat(file_.Descriptor(), &old) != 0) Fail(errno);
  SaveJournal journal(fs_, *place_);
  if (std::string why = journal.Write(file_.Descriptor(), old, measured); !why.empty()) FailBecause(why);
  // A full disk fails here, before the first old byte is overwritten.
  if (int error = ReserveInPlace(old.st_size, static_cast<off_t>(newSize))) {
    journal.Remove();
    Fail(error);
  }
  const int fd = file_.Descriptor();
  // Partly overwritten: the old bytes go back at once. Should that fail
  // too, the journal stays, and the next start or save puts them back.
  const auto rollBack = [&] {
    if (journal.RollBack(fd) == 0) journal.Remove();
  };
  int error = fs_.Lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
  uint64_t written = 0;
  try {
    ContentHasher again;
    // Written in whole pages from the start: a write cut short by a kill
    // then leaves each of the journal's pieces old or new, never a mix.
    std::vector<uint8_t> pending;
    pending.reserve(kOverwritePiece);
    struct Stopped {};
    const auto flush = [&] {
      if ((error = file_.WriteAll(pending.data(), pending.size())) != 0) throw Stopped{};
      pending.clear();
    };
    if (error == 0) {
      try {
        content([&](const uint8_t* piece, size_t size) {
          written += size;
          again.Add(piece, size);
          while (size > 0) {
            const size_t take = std::min(size, kOverwritePiece - pending.size());
            pending.insert(pending.end(), piece, piece + take);
            piece += take;
            size -= take;
            if (pending.size() == kOverwritePiece) flush();
          }
        });
        flush();
      } catch (const Stopped&) {
      }
    }
    // The content came out otherwise than measured: what the journal
    // records of the new bytes would be wrong.
    if (error == 0 && (written != newSize || again.Value() != measured.hash)) error = EIO;
  } catch (const std::bad_alloc&) {
    if (error == 0) error = ENOMEM;
  } catch (...) {
    rollBack();
    Abort();
    throw;
  }
  if (error == 0) error = file_.Sync();
  // Only now is the old content cut off behind the new.
  if (error == 0 && fs_.Ftruncate(fd, static_cast<off_t>(newSize)) != 0) error = errno;
  if (error == 0) error = file_.Sync();
  if (error != 0) {
    rollBack();
    Fail(error);
  }
  // The new bytes are synced: the journal has done its work.
  journal.Remove();
  open_ = false;
  (void)file_.Close();
}

void DataFileWriter::Abort() noexcept {
  (void)file_.Close();
  if (open_ && !inPlace_) fs_.UnlinkAt(place_->Descriptor(), temp_);
  open_ = false;
}

void DataFileWriter::Fail(int error) { FailBecause(SystemErrorText(error)); }

void DataFileWriter::FailBecause(const std::string& reason) {
  Abort();
  throw EWriteError("Cannot write file " + name_ + ": " + reason);
}

}  // namespace cadastro
