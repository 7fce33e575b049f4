// The folder of the running executable, from which the programs find the
// files installed beside them (the engine, the message catalogues), so that
// an installed tree works wherever it is unpacked.
#pragma once

#include <string>

namespace cadastro {

// The absolute folder of /proc/self/exe, or "" when it cannot be read.
std::string ExecutableFolder();

}  // namespace cadastro
