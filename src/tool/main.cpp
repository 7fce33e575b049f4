// cadastro-tool: the client register's data in and out from the command line.
#include <unistd.h>

#include <iostream>

#include "EngineLibrary.h"
#include "MessageLanguage.h"
#include "Tool.h"

int main(int argc, char** argv) {
  cadastro::UseTheLocalesLanguage();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = cadastro::RunTool(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
  std::cout.flush();
  cadastro::EngineLibrary::Unload();
  return status;
}
