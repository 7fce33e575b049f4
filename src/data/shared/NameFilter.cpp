/*
 * Copies the text and a closing % into a quoted pattern: D'A gives Nome like'D''A%'.
 */
#include "NameFilter.h"

namespace cadastro {

std::string NamePrefixFilter(const std::string& searchText) {
  std::string pattern;
  for (char c : searchText + "%") {
    pattern += c;
    if (c == '\'') pattern += '\'';
  }
  return "Nome like'" + pattern + "'";
}

}  // namespace cadastro
