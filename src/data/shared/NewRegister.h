// NewRegister: the one definition of a new, empty client register, for every
// program that starts one where there is no data file yet: the columns
// Nome, Emdereco and Cidade, text of 20 characters, attribute faUnNamed.
// The window's initial data packet holds exactly these columns (a test
// compares them), so a register the window starts and one that
// cadastro-tool starts are the same register and merge with each other.
#pragma once

#include <vector>

#include "EngineTable.h"

namespace cadastro {

struct RegisterColumnDefinition {
  const char* name;
  int width;  // characters
  unsigned attributes;
};

// The client columns, in their order.
const std::vector<RegisterColumnDefinition>& NewRegisterColumns();

// Defines the client columns in `table`, which holds no column yet.
// THROWS EDBClient when the engine refuses one.
void DefineNewRegister(EngineTable& table);

}  // namespace cadastro
