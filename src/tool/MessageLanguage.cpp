#include "MessageLanguage.h"

#include <libintl.h>

#include <clocale>

#include "MessageCatalogue.h"

namespace cadastro {

void UseTheLocalesLanguage() {
  // LC_CTYPE too, for the character set of the system's own messages (the
  // reason a file could not be written). The tool's messages are UTF-8,
  // as everything else it writes is.
  // Called first in main(), before any thread starts.
  std::setlocale(LC_CTYPE, "");     // NOLINT(concurrency-mt-unsafe)
  std::setlocale(LC_MESSAGES, "");  // NOLINT(concurrency-mt-unsafe)
  FindMessageCatalogue();
  textdomain(CADASTRO_TEXT_DOMAIN);
}

}  // namespace cadastro
