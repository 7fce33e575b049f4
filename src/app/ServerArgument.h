// The program's one argument: --server CONNINFO (or --server=CONNINFO) opens
// the register on a PostgreSQL server instead of cadastro.xml. Without it
// the program is what it always was, and reads no other argument.
#pragma once

#include <string>

namespace cadastro {

// The connection string given with --server; empty when there is none.
// THROWS EDatabaseError when --server has no value (an empty one included).
std::string ServerArgument(int argc, char** argv);

}  // namespace cadastro
