#include "MessageLanguage.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "ExecutableFolder.h"

namespace cadastro {

void UseTheLocalesLanguage() {
  // LC_CTYPE too, for the character set of the system's own messages (the
  // reason a file could not be written). The tool's messages are UTF-8,
  // as everything else it writes is.
  // Called first in main(), before any thread starts.
  std::setlocale(LC_CTYPE, "");     // NOLINT(concurrency-mt-unsafe)
  std::setlocale(LC_MESSAGES, "");  // NOLINT(concurrency-mt-unsafe)
  const std::string own = ExecutableFolder();
  const std::string beside = own + "/../share/locale";
  if (!own.empty() && access(beside.c_str(), F_OK) == 0)
    bindtextdomain(CADASTRO_TEXT_DOMAIN, beside.c_str());
  bind_textdomain_codeset(CADASTRO_TEXT_DOMAIN, "UTF-8");
  textdomain(CADASTRO_TEXT_DOMAIN);
}

}  // namespace cadastro
