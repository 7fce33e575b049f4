// The reader parses the whole definition into a small tree first
// (FormParser), so that a malformed text is refused before any component
// exists, and then builds the components from the tree in definition order
// (FormBuilder).
#include "FormReader.h"

#include "FormBuilder.h"
#include "FormParser.h"

namespace cadastro {

void ReadComponent(TComponent& root, const std::string& text, const std::string& sourceName,
                   const TClassRegistry& registry) {
  const ObjectNode top = ParseFormDefinition(text, sourceName);
  BuildComponents(root, top, registry, sourceName);
}

}  // namespace cadastro
