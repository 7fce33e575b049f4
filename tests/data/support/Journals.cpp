/*
 * Reproduces on disk what an interrupted save in place leaves behind. The journal is written while
 * the file still holds its old content, and only then does Overwrite put part of the new content
 * over it; in the other order the journal would be made from bytes already changed.
 */
#include "Journals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "ContentDigest.h"
#include "DataFolder.h"
#include "SaveJournal.h"
#include "TestFiles.h"

namespace cadastro::test {

void Overwrite(const std::string& file, const std::string& next, size_t overwritten) {
  const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + file);
  // `overwritten` must not exceed `next.size()`. A smaller count leaves the old tail: 2 bytes of a
  // 3-byte `next` over a 5-byte file leave 5 bytes, all 3 leave 3.
  const bool written = pwrite(fd, next.data(), overwritten, 0) == static_cast<ssize_t>(overwritten) &&
                       (overwritten != next.size() || ftruncate(fd, static_cast<off_t>(next.size())) == 0);
  close(fd);
  if (!written) throw std::runtime_error("cannot overwrite " + file);
}

void LeaveJournal(const std::string& file, const std::string& next, size_t overwritten, const std::string& namedAs) {
  const std::shared_ptr<const DataFolder> folder = DataFolder::Open(FileSystem::Posix(), file);
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) throw std::runtime_error("cannot open " + file);
  // Only the copied stat changes; `fd` still refers to `file`.
  if (!namedAs.empty()) {
    const struct stat other = StatOf(namedAs);
    st.st_dev = other.st_dev;
    st.st_ino = other.st_ino;
  }
  ContentDigester digester;
  digester.Add(reinterpret_cast<const uint8_t*>(next.data()), next.size());
  SaveJournal journal(FileSystem::Posix(), *folder);
  const std::string problem = journal.Write(fd, st, digester.Finish());
  close(fd);
  if (!problem.empty()) throw std::runtime_error("no journal: " + problem);
  Overwrite(file, next, overwritten);
}

}  // namespace cadastro::test
