// StateFolderCopy: the last resort of a session's register. When a save can
// go neither into the data file nor beside it, the register is written
// into the user's own state folder (StateFolder), so that no failed save
// loses a session, and the message of the failure names the copy. Where the
// state folder cannot be made or written (a home folder that is not
// writable), the first of the runtime folder ($XDG_RUNTIME_DIR), the
// temporary folder ($TMPDIR) and /tmp that takes the copy holds it: it is
// still readable by the user only, and never written through a link or
// over another file.
#pragma once

#include <string>

#include "ContentPieces.h"
#include "FileSystem.h"

namespace cadastro {

// Writes `content`, as it comes, into a new file of the user's state folder
// (or of the first folder after it that takes one)
// named as a side file of `dataFileName` ("cadastro-2026-12-18-1530.xml",
// never overwriting one), readable by the user only, and returns its path.
// THROWS EFCreateError when the folder or the file cannot be made,
// EWriteError when writing it fails, and what `content` throws (nothing is
// left then).
std::string WriteStateFolderCopy(FileSystem& fs, const std::string& dataFileName, const ContentPieces& content);

}  // namespace cadastro
