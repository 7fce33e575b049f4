// The tree a window definition is parsed into before any component is made:
// each object with its name, class, stored properties and owned objects,
// and the line each came from for messages.
#pragma once

#include <string>
#include <vector>

#include "PropertyValue.h"

namespace cadastro {

struct PropertyNode {
  std::string Name;
  TPropertyValue Value;
  int Line;
};

struct ObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<PropertyNode> Properties;
  std::vector<ObjectNode> Children;
};

// Names in a definition (classes, components, words) match with case ignored.
bool SameName(const std::string& a, const std::string& b);

}  // namespace cadastro
