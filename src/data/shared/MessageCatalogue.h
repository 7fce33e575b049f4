// Where the messages' catalogue is found, for the tool and the window alike.
#pragma once

namespace cadastro {

// Finds the catalogues in ../share/locale beside the executable when it is
// there (the build tree, an installed or unpacked tree), else in the
// system's folder, and has them give UTF-8 whatever the locale's character
// set. The language is the locale's (setlocale), set by the caller.
void FindMessageCatalogue();

}  // namespace cadastro
