// A short script of row commands, for tables of cases. Words are separated by
// blanks:
//   First Prior Next Last  MoveBy:<n>  RecNo:<n>
//   Insert Append Edit Post Cancel Delete Refresh Check (finish a pending change)
//   Set:<field>=<text>   ("_" in <text> stands for a blank)
//   Search:<text>        what the name search does: FilterOptions, Filter, Filtered
//   Order:<names>        IndexFieldNames
// A command that throws is noted as "!<message>" and the script goes on.
#pragma once

#include <string>

#include "ClientDataSet.h"

namespace cadastro::test {

// Runs the script; returns the notes of the commands that threw, each
// followed by a blank ("" when none threw).
std::string RunScript(TClientDataSet& ds, const std::string& script);

// The filter text the name search builds from the search box's text.
std::string SearchFilter(const std::string& searchText);

}  // namespace cadastro::test
