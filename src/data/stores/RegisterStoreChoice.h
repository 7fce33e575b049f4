// The store of the registers a program opens: the data file, or a register
// on a PostgreSQL server, chosen once by the program from its arguments
// (the window's --server, the tool's --server) before any register opens.
// Each opening makes its own store through the choice, so that nothing
// above the stores tells one from another.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "RegisterStore.h"

namespace cadastro {

using RegisterStoreFactory = std::function<std::unique_ptr<RegisterStore>(const RegisterPlace&)>;

// The data file a place names.
RegisterStoreFactory FileStores();
// The register on the server of `conninfo` (a libpq connection string),
// whatever the place's file name.
RegisterStoreFactory ServerStores(std::string conninfo);

// The choice for the openings from now on; the data file until a program
// chooses.
void ChooseRegisterStores(RegisterStoreFactory factory);
// The store of `place` as chosen. A place without a file name is a
// session's own register, kept in no store whatever the choice.
std::unique_ptr<RegisterStore> OpenRegisterStore(const RegisterPlace& place);

}  // namespace cadastro
