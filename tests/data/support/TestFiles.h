// File helpers for the data-file tests: a scratch folder, a file system that
// fails one chosen call, and running a piece of a test as an unprivileged
// user (root passes every permission check).
#pragma once

#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace cadastro::test {

// A fresh folder under the system's temporary folder, removed with its
// content at the end. Mode 0777, so an unprivileged user can work in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted, one per line.
  std::string Listing() const;

 private:
  std::string path_;
};

// The names in any folder, sorted, one per line; "" when it cannot be read.
std::string Listing(const std::string& folder);

// A failed save's report names the copy of the session's register that it
// kept in the state folder: the report without that sentence, and the
// copy's path in `copy` ("" when the report names none).
std::string WithoutKeptCopy(const std::string& report, std::string& copy);

// Sets an environment variable for its scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
bool Exists(const std::string& path);
struct stat StatOf(const std::string& path);

// Fails the chosen call of the real file system.
class FaultyFileSystem : public FileSystem {
 public:
  // Writes pass until this many bytes are written (the write that crosses
  // the mark is cut short there); every later write fails with
  // `failWriteWith`. Size - 1 fails the last write.
  size_t failWriteAfterBytes = static_cast<size_t>(-1);
  int failWriteWith = ENOSPC;
  // Hand out at most this many bytes per write / read (0: no limit).
  size_t writeChunk = 0;
  size_t readChunk = 0;
  // Make the first write return EINTR once.
  bool interruptFirstWrite = false;
  int failFsyncWith = 0;      // of the file (not of the folder)
  int failRenameWith = 0;
  int failReadWith = 0;
  int failFtruncateWith = 0;
  int failFchmodWith = 0;
  int failFallocateWith = 0;
  // Runs after every read that succeeded (e.g. to make the file grow).
  std::function<void()> afterRead;

  int writes = 0;
  int fsyncs = 0;
  int fchmods = 0;
  size_t bytesRead = 0;
  std::vector<std::string> created;  // paths opened with O_CREAT (names, for OpenAt)
  std::vector<mode_t> createdModes;  // their permission bits right after creation

  int Open(const std::string& path, int flags, mode_t mode) override;
  int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  int Ftruncate(int fd, off_t length) override;
  int Fallocate(int fd, int mode, off_t offset, off_t length) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameAt(int dir, const std::string& from, const std::string& to) override;

 private:
  int Opened(int fd, const std::string& name, int flags);
  bool interrupted_ = false;
  size_t written_ = 0;
};

// Runs `body` in a child process as user and group 65534 (when running as
// root; otherwise as the current user) and returns what it returned, "" for
// none. The child's exceptions are turned into "<class>: <message>".
std::string RunUnprivileged(const std::function<std::string()>& body);

}  // namespace cadastro::test
