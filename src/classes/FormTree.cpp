/*
 * Compares names through strcasecmp, so "grid1" and "Grid1" match.
 */
#include "FormTree.h"

#include <strings.h>

namespace cadastro {

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace cadastro
