/*
 * Opens first and then checks the open descriptor, so the file examined is the one the caller gets
 * even if the name is changed meanwhile. A failed check throws, and the OwnedFile closes the
 * descriptor on the way out.
 */
#include "PrivateStateFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "SystemErrorText.h"

namespace cadastro {

OwnedFile OpenPrivateStateFile(const std::string& path, int flags) {
  FileSystem& fs = FileSystem::Posix();
  OwnedFile file;
  if (const int error = file.Open(fs, path, flags | O_NOFOLLOW | O_CLOEXEC, 0600); error != 0) {
    // With O_CREAT, ENOENT means that a folder of the path is missing, so that case throws.
    if (error == ENOENT && !(flags & O_CREAT)) return file;
    throw EDatabaseError(path + " cannot be opened: " + SystemErrorText(error) +
                         (error == ELOOP ? " (it is a symbolic link, which is never followed)" : ""));
  }
  struct stat st {};
  if (fs.Fstat(file.Descriptor(), &st) != 0)
    throw EDatabaseError(path + " cannot be examined: " + SystemErrorText(errno));
  std::string wrong;
  // The first mismatch gives the reason. The mask includes the setuid, setgid and sticky bits, so
  // 04600 is refused as 0640 is.
  if (!S_ISREG(st.st_mode))
    wrong = "it is not a regular file";
  else if (st.st_uid != geteuid())
    wrong = "it belongs to another user";
  else if (st.st_nlink != 1)
    wrong = "it has more than one name (a hard link)";
  else if ((st.st_mode & 07777) != 0600)
    wrong = "its mode is not 0600, so it may have been read by others";
  if (!wrong.empty()) throw EDatabaseError(path + " is refused: " + wrong + ". Move it away and try again.");
  return file;
}

}  // namespace cadastro
