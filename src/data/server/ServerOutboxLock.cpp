/*
 * Takes an exclusive `flock` by polling instead of blocking, so that the wait can announce itself
 * and end; the lock lives as long as the object, since it hangs on the open descriptor in `file_`.
 */
#include "ServerOutboxLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <thread>

#include "Exceptions.h"
#include "SystemErrorText.h"
#include "PrivateStateFile.h"
#include "Translate.h"

namespace cadastro {

ServerOutboxLock::ServerOutboxLock(const std::string& path, const std::function<void()>& waiting) {
  FileSystem& fs = FileSystem::Posix();
  file_ = OpenPrivateStateFile(path, O_RDWR | O_CREAT);
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (fs.Flock(file_.Descriptor(), LOCK_EX | LOCK_NB) == 0) return;
    // Held by someone else (EWOULDBLOCK) and broken off by a signal (EINTR) both mean another try;
    // any other error will not pass by waiting.
    if (errno != EWOULDBLOCK && errno != EINTR)
      throw EDatabaseError(Format(Tr("The outbox's lock %1 cannot be taken: %2"), path, SystemErrorText(errno)));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::seconds(10))
      throw EDatabaseError(Format(Tr("The outbox is still locked by another program after 10 s (lock %1); "
                                     "nothing was changed in it. Try again once that program is done."),
                                  path));
    // `told` keeps the 20 ms rounds that follow from calling `waiting` again.
    if (!told && waited >= std::chrono::seconds(1)) {
      told = true;
      if (waiting) waiting();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ServerOutboxLock::~ServerOutboxLock() = default;  // closing the file lets the lock go

}  // namespace cadastro
