// Replacing the data file with plain POSIX calls, every result checked. Root
// passes every permission check of the kernel, so a file without any write
// bit is refused here explicitly, as a read-only file must be.
#include "DataFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "Exceptions.h"
#include "FileStamp.h"
#include "LeftoverTempFiles.h"
#include "PathParts.h"
#include "SaveJournal.h"
#include "SystemErrorText.h"
#include "TempFileName.h"

namespace cadastro {
namespace {

constexpr int kMaxLinkDepth = 40;
constexpr int kTempAttempts = 100;

// Follows symbolic links to the path of the file that is really replaced. A
// dangling link resolves to the path it names, so that file is created.
// Returns false when the chain cannot be followed (a loop, an unreadable link).
bool ResolveLinks(FileSystem& fs, const std::string& name, std::string& resolved) {
  std::string path = name;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (fs.Lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return true;
    }
    std::string target;
    if (fs.Readlink(path, target) != 0) return false;
    if (target.empty() || target[0] != '/') {
      std::string relative = FolderOf(path);
      relative += '/';
      relative += target;
      target = std::move(relative);
    }
    path = std::move(target);
  }
  return false;
}

}  // namespace

std::string ResolvedDataFilePath(FileSystem& fs, const std::string& name) {
  std::string target;
  return ResolveLinks(fs, name, target) ? target : name;
}

DataFileWriter::DataFileWriter(FileSystem& fs, const std::string& name, std::optional<FileOwnership> former)
    : fs_(fs), name_(name) {
  const std::string cannotCreate = "Cannot create file " + name;
  if (!ResolveLinks(fs_, name_, target_)) throw EFCreateError(cannotCreate);

  existed_ = fs_.Stat(target_, &previous_) == 0;
  if (existed_) {
    if (S_ISDIR(previous_.st_mode)) throw EFCreateError(cannotCreate);
    const bool writable = (previous_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                          fs_.Access(target_, W_OK) == 0;
    if (!writable) throw EFCreateError(cannotCreate);
    takeOver_ = FileOwnership{previous_.st_mode & 07777, previous_.st_uid, previous_.st_gid};
  } else if (errno != ENOENT) {
    throw EFCreateError(cannotCreate);
  } else {
    takeOver_ = former;
  }

  const std::string folder = FolderOf(target_);
  RemoveLeftoverTempFiles(fs_, folder, FileNameOf(target_));

  // A rename would replace only this one of the file's names; the others
  // would keep the old content. Such a file is written in place, and so is
  // one in a folder where we may not create a file. Any other reason the
  // temporary file cannot be made (a full disk, a read-only file system)
  // would fail in place too, so it is reported instead.
  const bool regular = existed_ && S_ISREG(previous_.st_mode);
  const bool linked = regular && previous_.st_nlink > 1;
  int createError = 0;
  if (!linked && CreateTemp(folder, createError)) {
    open_ = true;  // from here on, a failure removes the temporary file
    TakeOverOwnerAndMode();
  } else if (regular && (linked || createError == EACCES || createError == EPERM)) {
    // Read as well: the old bytes are copied into the journal first.
    file_ = OwnedFile::Open(fs_, target_, O_RDWR | O_CLOEXEC);
    if (!file_.IsOpen()) throw EFCreateError(cannotCreate);
    inPlace_ = true;
    open_ = true;
  } else {
    throw EFCreateError(cannotCreate);
  }
}

DataFileWriter::~DataFileWriter() { Abort(); }

bool DataFileWriter::CreateTemp(const std::string& folder, int& error) {
  // Created with the final bits at once: narrowing them afterwards would let
  // whoever opens the file in between keep reading it. The umask can only
  // take bits away from these.
  const mode_t mode = takeOver_ ? (takeOver_->permissions & 0777) : 0666;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp_ = folder + "/" + TempFileName(FileNameOf(target_), getpid(), RandomNameNumber());
    file_ = OwnedFile::Open(fs_, temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (file_.IsOpen()) return true;
    error = errno;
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

void DataFileWriter::Write(const uint8_t* bytes, size_t size) {
  if (inPlace_) {
    try {
      pending_.insert(pending_.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      Fail(ENOMEM);
    }
    return;
  }
  if (int error = file_.WriteAll(bytes, size)) Fail(error);
}

void DataFileWriter::Commit() {
  if (inPlace_) {
    CommitInPlace();
    return;
  }
  if (int error = file_.Sync()) Fail(error);
  if (int error = file_.Close()) Fail(error);
  if (fs_.Rename(temp_, target_) != 0) Fail(errno);
  open_ = false;

  // The rename is only durable once the folder is synced. A folder that we
  // may not open (write and search permission without read) cannot be
  // synced by us at all: the new file is in place and whole, and the
  // rename is as durable as the file system makes it by itself.
  const int error = SyncFolder(fs_, FolderOf(target_));
  if (error != 0 && error != EACCES && error != EPERM) Fail(error);
}

int DataFileWriter::ReserveInPlace(off_t oldSize) {
  const off_t newSize = static_cast<off_t>(pending_.size());
  if (newSize <= oldSize) return 0;
  if (fs_.Fallocate(file_.Descriptor(), FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // No fallocate here: the bytes beyond the old end are written first,
  // which takes the room without touching an old byte.
  int error = fs_.Lseek(file_.Descriptor(), oldSize, SEEK_SET) == oldSize ? 0 : errno;
  if (error == 0) error = file_.WriteAll(pending_.data() + oldSize, pending_.size() - static_cast<size_t>(oldSize));
  if (error == 0) error = file_.Sync();
  if (error != 0) (void)fs_.Ftruncate(file_.Descriptor(), oldSize);
  return error;
}

void DataFileWriter::CommitInPlace() {
  struct stat old;
  if (fs_.Fstat(file_.Descriptor(), &old) != 0) Fail(errno);
  SaveJournal journal(fs_, target_);
  if (int error = journal.Write(file_.Descriptor(), old, pending_.size(),
                                HashOfBytes(pending_.data(), pending_.size())))
    Fail(error);
  // A full disk fails here, before the first old byte is overwritten.
  if (int error = ReserveInPlace(old.st_size)) {
    journal.Remove();
    Fail(error);
  }
  const int fd = file_.Descriptor();
  int error = fs_.Lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
  if (error == 0) error = file_.WriteAll(pending_.data(), pending_.size());
  if (error == 0) error = file_.Sync();
  // Only now is the old content cut off behind the new.
  if (error == 0 && fs_.Ftruncate(fd, static_cast<off_t>(pending_.size())) != 0) error = errno;
  if (error == 0) error = file_.Sync();
  if (error != 0) {
    // Partly overwritten: the old bytes go back at once. Should that fail
    // too, the journal stays, and the next start or save puts them back.
    if (journal.RollBack(fd) == 0) journal.Remove();
    Fail(error);
  }
  // The new bytes are synced: the journal has done its work.
  journal.Remove();
  open_ = false;
  pending_.clear();
  (void)file_.Close();
}

void DataFileWriter::Abort() noexcept {
  (void)file_.Close();
  if (open_ && !inPlace_) fs_.Unlink(temp_);
  open_ = false;
  pending_.clear();
}

void DataFileWriter::Fail(int error) {
  Abort();
  throw EWriteError("Cannot write file " + name_ + ": " + SystemErrorText(error));
}

}  // namespace cadastro
