/*
 * Picks the source of a command's register: a server, when one is given, takes precedence over the
 * data file's name.
 */
#include "ToolRegister.h"

namespace cadastro {

Register OpenRegister(const ToolContext& context) {
  if (!context.server.empty()) return Register::OpenServer(context.server);
  return Register::Open(context.fileName);
}

Register OpenExistingRegister(const ToolContext& context) {
  if (!context.server.empty()) return Register::OpenServer(context.server);
  return Register::OpenExisting(context.fileName);
}

}  // namespace cadastro
