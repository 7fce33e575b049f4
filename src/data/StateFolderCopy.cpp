/*
 * Joins the state folder's path and the data file's bare name, then leaves choosing an unused name
 * and writing the content to WriteSideFile.
 */
#include "StateFolderCopy.h"

#include "Exceptions.h"
#include "PathParts.h"
#include "SideFile.h"
#include "StateFolder.h"

namespace cadastro {

std::string WriteStateFolderCopy(FileSystem& fs, const std::string& dataFileName, const ContentPieces& content) {
  const std::string folder = UserStateFolder(fs);
  if (folder.empty()) throw EFCreateError("Cannot create file in the state folder for " + dataFileName);
  return WriteSideFile(fs, folder + "/" + FileNameOf(dataFileName), content, 0600);
}

}  // namespace cadastro
