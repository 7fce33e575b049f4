// PathParts: the folder and the file name of a path, as the data file's
// writer, its lock and the side file need them, and the extension of a name.
#pragma once

#include <string>

namespace cadastro {

// The folder holding `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The file `name` beside `path`, as people are shown it: the bare name for
// a path without a folder, as the data file's own name is shown then.
std::string PathBeside(const std::string& path, const std::string& name);

// The last component of `path`.
std::string FileNameOf(const std::string& path);

// Where the extension of `name` starts: at its last ".", when no "/", "\" or
// ":" follows it; name.size() when it has none. The form a file is written
// in and the names of the files saved beside it follow this one rule.
size_t ExtensionStart(const std::string& name);

}  // namespace cadastro
