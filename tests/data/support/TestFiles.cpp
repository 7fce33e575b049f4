/*
 * Gives the data-file tests a folder of their own, byte-exact file access and calls that fail on
 * demand. The faulty file system looks at its settings before the real call: a set error code goes
 * into errno with -1 returned, as a failing system call does, and otherwise the call passes to the
 * base class. Its counters and byte totals run on for the object's life, across the files it
 * handles. Work that must not have root's rights runs in a forked child, whose result comes back
 * as text through a pipe.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Exceptions.h"

namespace cadastro::test {
namespace {

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link is itself unlinked below and what it points to
  // is left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken the rights away from a folder; an ordinary user could then neither
    // list nor empty it.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cadastro-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
  // mkdtemp creates the folder with mode 0700; chmod, unlike mkdir, is not narrowed by the umask.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Listing() const { return test::Listing(path_); }

std::string Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

std::string WithoutKeptCopy(const std::string& report, std::string& copy) {
  const std::string mark = ". This session's register is saved in ";
  const size_t at = report.find(mark);
  if (at == std::string::npos) {
    copy.clear();
    return report;
  }
  const size_t end = report.find('\n', at);
  // The path runs to the end of its line. "Failed. This session's register is saved in /s/c\nMore"
  // gives the copy "/s/c" and returns "Failed\nMore": the full stop goes with the sentence, the
  // line break stays.
  copy = report.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
  return report.substr(0, at) + (end == std::string::npos ? "" : report.substr(end));
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // An unset variable differs from an empty one: had_ tells the destructor whether to restore a
  // value or unset the name.
  if (const char* old = getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st;
}

int FaultyFileSystem::Opened(int fd, const std::string& name, int flags) {
  struct stat st;
  if ((flags & O_CREAT) && fd >= 0) {
    created.push_back(name);
    // If the mode cannot be read, the widest one is noted, which keeps both lists the same length
    // and cannot pass for a private file.
    createdModes.push_back(fstat(fd, &st) == 0 ? st.st_mode & 07777 : 07777);
  }
  return fd;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return Opened(FileSystem::Open(path, flags, mode), path, flags);
}

int FaultyFileSystem::OpenAt(int dir, const std::string& name, int flags, mode_t mode) {
  return Opened(FileSystem::OpenAt(dir, name, flags, mode), name, flags);
}

int FaultyFileSystem::Fchmod(int fd, mode_t mode) {
  ++fchmods;
  if (failFchmodWith) {
    errno = failFchmodWith;
    return -1;
  }
  return FileSystem::Fchmod(fd, mode);
}

int FaultyFileSystem::Fallocate(int fd, int mode, off_t offset, off_t length) {
  if (failFallocateWith) {
    errno = failFallocateWith;
    return -1;
  }
  return FileSystem::Fallocate(fd, mode, offset, length);
}

int FaultyFileSystem::Ftruncate(int fd, off_t length) {
  if (failFtruncateWith) {
    errno = failFtruncateWith;
    return -1;
  }
  return FileSystem::Ftruncate(fd, length);
}

ssize_t FaultyFileSystem::Read(int fd, void* buffer, size_t count) {
  if (failReadWith) {
    errno = failReadWith;
    return -1;
  }
  // Shortening the request is enough to give short reads; the caller has to ask again for the
  // rest.
  if (readChunk && count > readChunk) count = readChunk;
  const ssize_t n = FileSystem::Read(fd, buffer, count);
  if (n > 0) {
    bytesRead += static_cast<size_t>(n);
    // At end of file n is 0 and the hook does not run.
    if (afterRead) afterRead();
  }
  return n;
}

ssize_t FaultyFileSystem::Write(int fd, const void* buffer, size_t count) {
  ++writes;
  // Comes before the byte limit and writes nothing, so a caller that retries still has all its
  // bytes to send.
  if (interruptFirstWrite && !interrupted_) {
    interrupted_ = true;
    errno = EINTR;
    return -1;
  }
  if (written_ >= failWriteAfterBytes) {
    errno = failWriteWith;
    return -1;
  }
  // With a limit of 100 and writes of 60 bytes, the first passes whole, the second is cut to 40
  // and the third fails above.
  count = std::min(count, failWriteAfterBytes - written_);
  if (writeChunk) count = std::min(count, writeChunk);
  ssize_t n = FileSystem::Write(fd, buffer, count);
  if (n > 0) written_ += static_cast<size_t>(n);
  return n;
}

int FaultyFileSystem::Fsync(int fd) {
  ++fsyncs;
  struct stat st;
  // A folder's descriptor is no regular file, so its sync goes through even when file syncs are
  // set to fail.
  if (failFsyncWith && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    errno = failFsyncWith;
    return -1;
  }
  return FileSystem::Fsync(fd);
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (failRenameWith) {
    errno = failRenameWith;
    return -1;
  }
  return FileSystem::Rename(from, to);
}

int FaultyFileSystem::RenameAt(int dir, const std::string& from, const std::string& to) {
  if (failRenameWith) {
    errno = failRenameWith;
    return -1;
  }
  return FileSystem::RenameAt(dir, from, to);
}

std::string RunUnprivileged(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(pipeFds[0]);
    std::string result;
    // The order matters: once the user id has changed, the process no longer has the right to
    // change its groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      result = "cannot drop privileges";
    } else {
      try {
        result = body();
      } catch (const Exception& e) {
        result = std::string(e.ClassName()) + ": " + e.Message();
      } catch (const std::exception& e) {
        result = std::string("std::exception: ") + e.what();
      }
    }
    ssize_t ignored = write(pipeFds[1], result.data(), result.size());
    (void)ignored;
    // Ends the child without unwinding or exit handlers, so its copies of the test's objects do
    // not remove the scratch folder the parent still uses.
    _exit(0);
  }
  // While the parent held a write end open, the read loop would never see end of file.
  close(pipeFds[1]);
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after reading: a child with more text than the pipe holds blocks until someone
  // reads it.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) throw std::runtime_error("unprivileged child crashed");
  return result;
}

}  // namespace cadastro::test
