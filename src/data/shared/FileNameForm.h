// The form of a register's file chosen by its name, for every program that
// writes one: the data file, a copy kept in the state folder, a pulled copy.
#pragma once

#include <string>

namespace cadastro {

// The form a file of that name is written in: DS_FORM_XML when the name's
// extension (from the last ".", when no "\", ":" or "/" follows it) is ".xml"
// in any case of A to Z, DS_FORM_BINARY otherwise.
int StreamFormForFileName(const std::string& name);

}  // namespace cadastro
