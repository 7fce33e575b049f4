// NameFilter: the filter expression of the name search, shared by the window's
// search box and every other reader of the register that finds clients by the
// beginning of their name.
#pragma once

#include <string>

namespace cadastro {

// Nome like'<text, quotes doubled>%'. With the case-insensitive filter option
// it matches every name that begins with `searchText`, case and accents
// ignored.
std::string NamePrefixFilter(const std::string& searchText);

}  // namespace cadastro
