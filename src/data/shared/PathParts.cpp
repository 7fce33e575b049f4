/*
 * Splits paths purely as text at the last slash, without touching the disk; "a/" therefore has
 * folder "a" and an empty file name.
 */
#include "PathParts.h"

namespace cadastro {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Cutting "/x" before its slash would leave nothing instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PathBeside(const std::string& path, const std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return name;
  return path.substr(0, slash + 1) + name;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t ExtensionStart(const std::string& name) {
  const size_t dot = name.rfind('.');
  // In "a.b/c" a slash follows the last dot, so there is no extension.
  if (dot == std::string::npos || name.find_first_of("\\:/", dot) != std::string::npos) return name.size();
  return dot;
}

}  // namespace cadastro
