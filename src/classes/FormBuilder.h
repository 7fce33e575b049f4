// The builder of components from a parsed window definition, in the order
// and with the rules ReadComponent (FormReader.h) describes.
#pragma once

#include <string>

#include "ClassRegistry.h"
#include "Component.h"
#include "FormTree.h"

namespace cadastro {

// Builds `root` and the components it owns from `top`. `source` names the
// definition in messages. THROWS as ReadComponent does.
void BuildComponents(TComponent& root, const ObjectNode& top, const TClassRegistry& registry,
                     const std::string& source);

}  // namespace cadastro
