// The register's place for the window's client table: the data file named by
// its FileName (the default), or a register on a PostgreSQL server, chosen
// once by the program's --server argument before the window is made.
#pragma once

#include <string>

namespace cadastro {

// `conninfo` is a libpq connection string; empty goes back to the data file.
void ChooseRegisterServer(const std::string& conninfo);
// The chosen server's connection string; empty: the data file.
const std::string& ChosenRegisterServer();

}  // namespace cadastro
