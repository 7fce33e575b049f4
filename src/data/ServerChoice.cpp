/*
 * Keeps one connection string for the whole process.
 */
#include "ServerChoice.h"

namespace cadastro {
namespace {

std::string& Chosen() {
  // Built on first call, empty until set.
  static std::string conninfo;
  return conninfo;
}

}  // namespace

void ChooseRegisterServer(const std::string& conninfo) { Chosen() = conninfo; }
// A kept reference sees later choices.
const std::string& ChosenRegisterServer() { return Chosen(); }

}  // namespace cadastro
