// The parser of window definitions (the format is described in
// FormReader.h): the whole text into a tree, so that a malformed text is
// refused before any component exists.
#pragma once

#include <string>

#include "FormTree.h"

namespace cadastro {

// The top object of `text`. `source` names the text in messages.
// THROWS EReadError for malformed text, naming the line.
ObjectNode ParseFormDefinition(const std::string& text, const std::string& source);

}  // namespace cadastro
