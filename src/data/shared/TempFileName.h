// TempFileName: the one name pattern of the temporary files a save creates
// beside the data file.
//
//   .<data file's name>.tmp-<pid>-<n>      e.g. ".cadastro.xml.tmp-4711-0"
//
// <pid> is the decimal process id of the saving process and <n> a decimal
// random number, new at each attempt, so that names planted in advance
// cannot take every name a save tries. The pattern is part of the program's
// behaviour: a later save removes files of this pattern whose process no
// longer runs (the leftovers of a save that was killed), so anything that
// creates a temporary file beside the data file must use it.
#pragma once

#include <sys/types.h>

#include <string>

namespace cadastro {

// The name (without folder) of temporary file `number` of process `pid`
// for the data file named `base` (without folder).
std::string TempFileName(const std::string& base, pid_t pid, unsigned number);

// A random number for the part of a file name that another user who may
// write in the folder must not guess (from the system's random source).
unsigned RandomNameNumber();

// The process id in `name` when `name` is a temporary file name of `base`
// made by TempFileName; -1 otherwise.
pid_t TempFileOwner(const std::string& base, const std::string& name);

}  // namespace cadastro
