/*
 * Scans the arguments after the program's name and passes over those it does not know; when
 * --server occurs twice, the last value wins.
 */
#include "ServerArgument.h"

#include <cstring>

#include "Exceptions.h"

namespace cadastro {

std::string ServerArgument(int argc, char** argv) {
  constexpr const char kOption[] = "--server";
  constexpr size_t kLength = sizeof(kOption) - 1;
  std::string conninfo;
  bool given = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, kOption) == 0) {
      given = true;
      // The next argument is consumed whatever it holds; with none left, the value stays empty and
      // the check below throws.
      conninfo = i + 1 < argc ? argv[++i] : "";
    } else if (std::strncmp(arg, kOption, kLength) == 0 && arg[kLength] == '=') {
      given = true;
      conninfo = arg + kLength + 1;
    }
  }
  if (given && conninfo.empty())
    throw EDatabaseError("--server needs the server's connection string, for example --server service=escritorio");
  return conninfo;
}

}  // namespace cadastro
