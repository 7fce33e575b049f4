/*
 * Lists the dated copies in a data file's folder by matching each entry's name against the data
 * file's stem and extension, without looking into the files.
 */
#include "CopiesBeside.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "PathParts.h"

namespace cadastro {
namespace {

// The side file's name is the data file's stem, "-", the date and time of
// the save (and a number when that name was taken), then its extension.
bool IsSavedBeside(const std::string& candidate, const std::string& stem, const std::string& extension) {
  const std::string start = stem + "-";
  // The size test leaves at least one character between start and extension, so the two cannot
  // overlap and front() below has a character to read.
  if (candidate.size() <= start.size() + extension.size() || candidate.compare(0, start.size(), start) != 0 ||
      candidate.compare(candidate.size() - extension.size(), extension.size(), extension) != 0)
    return false;
  // For cadastro.xml, "cadastro-2026-12-18-1530-2.xml" leaves "2026-12-18-1530-2" and passes;
  // "cadastro-old.xml" leaves "old" and fails.
  const std::string stamp = candidate.substr(start.size(), candidate.size() - start.size() - extension.size());
  return std::all_of(stamp.begin(), stamp.end(), [](unsigned char c) { return std::isdigit(c) || c == '-'; }) &&
         std::isdigit(static_cast<unsigned char>(stamp.front()));
}

}  // namespace

std::vector<std::string> RegistersSavedBeside(const std::string& fileName) {
  const std::string folder = FolderOf(fileName);
  const std::string name = FileNameOf(fileName);
  const size_t dot = name.rfind('.');
  // A dot in first place does not begin an extension: ".xml" is all stem.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);

  std::vector<std::string> found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return found;
  // A bare file name gives bare names back; otherwise the folder goes in front.
  while (const dirent* entry = readdir(dir.get()))
    if (IsSavedBeside(entry->d_name, stem, extension))
      found.push_back(fileName == name ? entry->d_name : folder + "/" + entry->d_name);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace cadastro
