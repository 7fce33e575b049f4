// The data file on POSIX. Writing follows the usual pattern for replacing a
// file safely: create a temporary file in the target's folder, write all of
// it, fsync, rename over the target, fsync the folder. Root passes every
// permission check of the kernel, so a file without any write bit is refused
// here explicitly, as a read-only file must be.
#include "DataFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "Exceptions.h"
#include "dsengine.h"

namespace cadastro {
namespace {

constexpr int kMaxLinkDepth = 40;
constexpr int kTempAttempts = 100;
// The most that is read from a data file that is not a regular file.
constexpr size_t kMaxUnsizedBytes = 64u << 20;

std::string Reason(int error) { return std::string(strerror(error)); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    path = (!target.empty() && target[0] == '/') ? target : FolderOf(path) + "/" + target;
  }
  return false;
}

// A name for the temporary file that no other writer picks at the same time.
std::string TempName(const std::string& folder, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return folder + "/." + base + ".tmp" + std::to_string(getpid()) + "." +
         std::to_string(counter.fetch_add(1));
}

bool WriteAll(FileSystem& fs, int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = fs.Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no error: treat as a full device
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Asks for huge pages in the whole 2 MiB blocks of [p, p + size). Filling a
// hundred megabytes of fresh memory in 4 KiB pages costs a page fault each,
// which takes longer than the reading itself; a hint only, ignored where
// it does not apply.
void AdviseHugePages(void* p, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

// Removes the temporary file and reports `error` for the step that failed.
[[noreturn]] void FailWrite(FileSystem& fs, int fd, const std::string& temp,
                            const std::string& name, int error) {
  if (fd >= 0) fs.Close(fd);
  fs.Unlink(temp);
  throw EWriteError("Cannot write file " + name + ": " + Reason(error));
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadDataFile(FileSystem& fs, const std::string& name) {
  struct stat st;
  const bool known = fs.Stat(name, &st) == 0;
  if (!known) {
    // No entry (or a dangling link): there is no data file. Anything else,
    // such as a folder we may not search, is a file we cannot open.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }

  // O_NONBLOCK keeps a FIFO of that name from blocking the start-up.
  int fd = fs.Open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) throw EFOpenError("Cannot open file " + name);

  std::vector<uint8_t> content;
  // Room for the whole file at once: growing by doubling would copy a large
  // register several times over and touch twice its size in fresh memory.
  if (known && S_ISREG(st.st_mode) && st.st_size > 0) {
    content.reserve(static_cast<size_t>(st.st_size));
    AdviseHugePages(content.data(), content.capacity());
  }
  // A regular file ends where its size says; anything else of that name (a
  // device such as /dev/zero, a FIFO) may never end, so it is read only up
  // to a bound.
  const bool sized = known && S_ISREG(st.st_mode);
  uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = fs.Read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fs.Close(fd);
      throw EFOpenError("Cannot read file " + name + ": " + Reason(error));
    }
    if (n == 0) break;
    if (!sized && content.size() + static_cast<size_t>(n) > kMaxUnsizedBytes) {
      fs.Close(fd);
      throw EFOpenError("Cannot read file " + name + ": " + Reason(EFBIG));
    }
    content.insert(content.end(), buffer, buffer + n);
  }
  fs.Close(fd);
  return content;
}

void WriteDataFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteDataFile(fs, name, bytes.data(), bytes.size());
}

void WriteDataFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size) {
  WriteDataFile(fs, name, [bytes, size](const DataFileSink& write) { write(bytes, size); });
}

void WriteDataFile(FileSystem& fs, const std::string& name,
                   const std::function<void(const DataFileSink& write)>& produce) {
  const std::string cannotCreate = "Cannot create file " + name;

  std::string target;
  if (!ResolveLinks(fs, name, target)) throw EFCreateError(cannotCreate);

  struct stat old;
  bool exists = fs.Stat(target, &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) throw EFCreateError(cannotCreate);
    bool writable = (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                    fs.Access(target, W_OK) == 0;
    if (!writable) throw EFCreateError(cannotCreate);
  } else if (errno != ENOENT) {
    throw EFCreateError(cannotCreate);
  }

  const std::string folder = FolderOf(target);
  if (fs.Access(folder, W_OK | X_OK) != 0) throw EFCreateError(cannotCreate);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
    temp = TempName(folder, BaseOf(target));
    fd = fs.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) throw EFCreateError(cannotCreate);

  if (exists) {
    // The new file takes the old one's place, so it takes its permissions
    // (and, where allowed, its owner) as well.
    if (fs.Fchmod(fd, old.st_mode & 07777) != 0) FailWrite(fs, fd, temp, name, errno);
    if (old.st_uid != geteuid() || old.st_gid != getegid())
      (void)fs.Fchown(fd, old.st_uid, old.st_gid);  // best effort: only root may
  }
  // A failed write closes and removes the new file before it throws; any
  // other failure of the producer leaves that to the handler below.
  bool failed = false;
  const DataFileSink write = [&](const uint8_t* bytes, size_t size) {
    if (WriteAll(fs, fd, bytes, size)) return;
    const int error = errno;
    failed = true;
    FailWrite(fs, fd, temp, name, error);
  };
  try {
    produce(write);
  } catch (...) {
    if (!failed) {
      fs.Close(fd);
      fs.Unlink(temp);
    }
    throw;
  }
  if (fs.Fsync(fd) != 0) FailWrite(fs, fd, temp, name, errno);
  int closed = fs.Close(fd);
  fd = -1;
  if (closed != 0) FailWrite(fs, fd, temp, name, errno);
  if (fs.Rename(temp, target) != 0) FailWrite(fs, fd, temp, name, errno);

  // The rename is only durable once the folder is synced. A folder that
  // cannot be synced on this file system (EINVAL) is no failure.
  int dir = fs.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) throw EWriteError("Cannot write file " + name + ": " + Reason(errno));
  int synced = fs.Fsync(dir);
  int error = errno;
  fs.Close(dir);
  if (synced != 0 && error != EINVAL)
    throw EWriteError("Cannot write file " + name + ": " + Reason(error));
}

int StreamFormForFileName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return DS_FORM_BINARY;
  std::string extension = name.substr(dot);
  if (extension.find_first_of("\\:/") != std::string::npos) return DS_FORM_BINARY;
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".xml" ? DS_FORM_XML : DS_FORM_BINARY;
}

}  // namespace cadastro
