// PathParts: the folder and the file name of a path, as the data file's
// writer, its lock and the side file need them.
#pragma once

#include <string>

namespace cadastro {

// The folder holding `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The last component of `path`.
std::string FileNameOf(const std::string& path);

}  // namespace cadastro
