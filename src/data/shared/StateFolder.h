// StateFolder: the user's own folder for what the program keeps apart from a
// register: the rollback journal of a save in a folder that takes no new
// file, and the copy of a session's register that could be saved nowhere
// else. It is $XDG_STATE_HOME/cadastro, or ~/.local/state/cadastro when
// XDG_STATE_HOME is unset or not an absolute path.
#pragma once

#include <string>
#include <vector>

#include "FileSystem.h"

namespace cadastro {

// The folder's path, as it would be; "" when there is no home to put it in.
// Nothing is created.
std::string UserStateFolderPath();

// Puts the folder's path in `folder`, created (mode 0700, parents included)
// when missing; 0, or the errno of why it cannot be had (ENOENT: no home to
// put it in), `folder` then left empty.
int UserStateFolder(FileSystem& fs, std::string& folder);

// The paths of the regular files in the folder, in name order; none when it
// does not exist.
std::vector<std::string> FilesInUserStateFolder();

}  // namespace cadastro
