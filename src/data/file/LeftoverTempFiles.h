// LeftoverTempFiles: removing the temporary files of saves that were cut
// short. A save killed between creating its temporary file and renaming it
// leaves a whole copy of the register beside the data file; nothing else
// would ever remove it.
#pragma once

#include <string>

#include "DataFolder.h"
#include "FileSystem.h"

namespace cadastro {

// Removes from the data file's folder every regular file named by
// TempFileName for the data file whose process no longer runs. Best effort: a file that cannot be removed
// (no permission) stays, and no failure is reported. A file whose process
// id runs again in an unrelated process stays too, until that one ends.
void RemoveLeftoverTempFiles(FileSystem& fs, const DataFolder& folder);

}  // namespace cadastro
