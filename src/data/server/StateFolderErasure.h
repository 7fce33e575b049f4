// StateFolderErasure: a client erased on the server leaves the desk's own
// copies too. A window that could not send its last change keeps a whole
// copy of the register in the user's state folder (StateFolderCopy), to be
// pushed later; once the desk talks to the server again, every such copy of
// that same register (its recorded register identity) has the erased
// clients erased as cadastro-tool erase erases them in a data file: the
// newest version deleted, every version blanked. A change the copy made to
// an erased client is dropped, since the server would refuse it anyway and
// it holds the client's texts. The copy stays pushable: its history up to
// the position it records is still the server's, and its other changes
// follow. Copies of other registers, and files of other users, are left as
// they are.
#pragma once

#include <string>
#include <vector>

#include "FileSystem.h"

namespace cadastro {

class ServerRegister;

// Erases, in the user's state-folder copies of `server`'s register, the
// clients erased on the server, writing each copy that changes anew
// (atomically, its mode kept). Returns what the user is to be told, one
// line each, in the desk's language: a dropped change of an erased client,
// a copy that could not be written. A file that is not a register, or not
// one of this register, is skipped.
// THROWS EServerError / EServerUnreachable when the server cannot say which
// clients are erased.
std::vector<std::string> EraseInStateFolderCopies(FileSystem& fs, ServerRegister& server);

}  // namespace cadastro
