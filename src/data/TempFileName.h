// TempFileName: the one name pattern of the temporary files a save creates
// beside the data file.
//
//   .<data file's name>.tmp-<pid>-<n>      e.g. ".cadastro.xml.tmp-4711-0"
//
// <pid> is the decimal process id of the saving process and <n> a decimal
// counter within that process. The pattern is part of the program's
// behaviour: a later save removes files of this pattern whose process no
// longer runs (the leftovers of a save that was killed), so anything that
// creates a temporary file beside the data file must use it.
#pragma once

#include <sys/types.h>

#include <string>

namespace cadastro {

// The name (without folder) of temporary file `counter` of process `pid`
// for the data file named `base` (without folder).
std::string TempFileName(const std::string& base, pid_t pid, unsigned counter);

// The process id in `name` when `name` is a temporary file name of `base`
// made by TempFileName; -1 otherwise.
pid_t TempFileOwner(const std::string& base, const std::string& name);

}  // namespace cadastro
