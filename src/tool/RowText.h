// RowText: a row's values on one line for a person to read: "Ana | Rua A | Lima".
// A null value shows as nothing; a tab, line break or backslash inside a
// value shows as \t, \n, \r or \\, so that one row stays one line.
#pragma once

#include <cstddef>
#include <string>

#include "Register.h"

namespace cadastro {

std::string RowLine(const RowValues& values);

// "1 client", "2 clients".
std::string Clients(size_t count);

}  // namespace cadastro
