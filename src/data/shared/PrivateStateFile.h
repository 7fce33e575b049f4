// PrivateStateFile: a file of the user's state folder that holds personal
// data (a desk's outbox, its lock), opened only when it is what the program
// made: the user's own regular file, with one link and mode 0600. A
// planted link, a file of another user or one others can read is refused
// rather than written through.
#pragma once

#include <string>

#include "OwnedFile.h"

namespace cadastro {

// Opens `path` with `flags` (O_NOFOLLOW and O_CLOEXEC added; with O_CREAT a
// new file is made mode 0600) and checks it.
// THROWS EDatabaseError naming the file and what is wrong with it; with
// O_CREAT absent, a missing file gives a closed OwnedFile instead.
OwnedFile OpenPrivateStateFile(const std::string& path, int flags);

}  // namespace cadastro
