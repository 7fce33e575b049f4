// Replacing the data file with plain POSIX calls, every result checked. Root
// passes every permission check of the kernel, so a file without any write
// bit is refused here explicitly, as a read-only file must be.
#include "DataFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "Exceptions.h"
#include "LeftoverTempFiles.h"
#include "PathParts.h"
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

DataFileWriter::DataFileWriter(FileSystem& fs, const std::string& name) : fs_(fs), name_(name) {
  const std::string cannotCreate = "Cannot create file " + name;
  if (!ResolveLinks(fs_, name_, target_)) throw EFCreateError(cannotCreate);

  existed_ = fs_.Stat(target_, &previous_) == 0;
  if (existed_) {
    if (S_ISDIR(previous_.st_mode)) throw EFCreateError(cannotCreate);
    const bool writable = (previous_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                          fs_.Access(target_, W_OK) == 0;
    if (!writable) throw EFCreateError(cannotCreate);
  } else if (errno != ENOENT) {
    throw EFCreateError(cannotCreate);
  }

  const std::string folder = FolderOf(target_);
  RemoveLeftoverTempFiles(fs_, folder, FileNameOf(target_));

  // A rename would replace only this one of the file's names; the others
  // would keep the old content. Such a file is written in place, and so is
  // one in a folder where we may not create a file. Any other reason the
  // temporary file cannot be made (a full disk, a read-only file system)
  // would fail in place too, perhaps halfway through the old content, so
  // it is reported instead.
  const bool regular = existed_ && S_ISREG(previous_.st_mode);
  const bool linked = regular && previous_.st_nlink > 1;
  int createError = 0;
  if (!linked && CreateTemp(folder, createError)) {
    open_ = true;  // from here on, a failure removes the temporary file
    TakeOverOwnerAndMode();
  } else if (regular && (linked || createError == EACCES || createError == EPERM)) {
    fd_ = fs_.Open(target_, O_WRONLY | O_CLOEXEC, 0);
    if (fd_ < 0) throw EFCreateError(cannotCreate);
    inPlace_ = true;
    open_ = true;
  } else {
    throw EFCreateError(cannotCreate);
  }
}

DataFileWriter::~DataFileWriter() { Abort(); }

bool DataFileWriter::CreateTemp(const std::string& folder, int& error) {
  static std::atomic<unsigned> counter{0};
  // Created with the final bits at once: narrowing them afterwards would let
  // whoever opens the file in between keep reading it. The umask can only
  // take bits away from these.
  const mode_t mode = existed_ ? (previous_.st_mode & 0777) : 0666;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp_ = folder + "/" + TempFileName(FileNameOf(target_), getpid(), counter.fetch_add(1));
    fd_ = fs_.Open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) return true;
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
  if (!existed_) return;
  if (previous_.st_uid != geteuid() || previous_.st_gid != getegid())
    (void)fs_.Fchown(fd_, previous_.st_uid, previous_.st_gid);  // best effort
  struct stat now;
  if (fs_.Fstat(fd_, &now) != 0) Fail(errno);
  const mode_t wanted = previous_.st_mode & 07777;
  if ((now.st_mode & 07777) != wanted && fs_.Fchmod(fd_, wanted) != 0) Fail(errno);
}

void DataFileWriter::Write(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = fs_.Write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (n == 0) Fail(ENOSPC);  // no progress and no error: a full device
    bytes += n;
    size -= static_cast<size_t>(n);
    written_ += static_cast<size_t>(n);
  }
}

void DataFileWriter::Commit() {
  if (fs_.Fsync(fd_) != 0) Fail(errno);
  if (inPlace_) {
    // Only now is the old content cut off behind the new.
    if (fs_.Ftruncate(fd_, static_cast<off_t>(written_)) != 0) Fail(errno);
    if (fs_.Fsync(fd_) != 0) Fail(errno);
  }
  const int closed = fs_.Close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (inPlace_) {
    open_ = false;
    return;
  }
  if (fs_.Rename(temp_, target_) != 0) Fail(errno);
  open_ = false;

  // The rename is only durable once the folder is synced. A folder that
  // cannot be synced on this file system (EINVAL) is no failure.
  int dir = fs_.Open(FolderOf(target_), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) Fail(errno);
  const int synced = fs_.Fsync(dir);
  const int error = errno;
  fs_.Close(dir);
  if (synced != 0 && error != EINVAL) Fail(error);
}

void DataFileWriter::Abort() noexcept {
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
  if (open_ && !inPlace_) fs_.Unlink(temp_);
  open_ = false;
}

void DataFileWriter::Fail(int error) {
  Abort();
  throw EWriteError("Cannot write file " + name_ + ": " + SystemErrorText(error));
}

}  // namespace cadastro
