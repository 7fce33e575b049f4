// The register a command works on: the data file named by --file, or the
// register on the server named by --server.
#pragma once

#include "Commands.h"
#include "Register.h"

namespace cadastro {

class ServerRegister;

// For the commands that change the register (a missing data file gives an
// empty register with the client columns).
Register OpenRegister(const ToolContext& context);
// For the commands that read it: a missing or empty data file THROWS
// ToolFailure saying so.
Register OpenExistingRegister(const ToolContext& context);

// The server `reg` is on, for what only a server does (its erasure, the
// checks of its columns and vacuums); null for a data file.
ServerRegister* ServerOf(Register& reg);

}  // namespace cadastro
