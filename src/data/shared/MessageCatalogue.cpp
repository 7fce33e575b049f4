/*
 * Points gettext at the catalogues. An unknown executable folder is ruled out first, since the
 * path would otherwise start at the root.
 */
#include "MessageCatalogue.h"

#include <libintl.h>
#include <unistd.h>

#include <string>

#include "ExecutableFolder.h"

namespace cadastro {

void FindMessageCatalogue() {
  const std::string own = ExecutableFolder();
  const std::string beside = own + "/../share/locale";
  if (!own.empty() && access(beside.c_str(), F_OK) == 0) bindtextdomain(CADASTRO_TEXT_DOMAIN, beside.c_str());
  bind_textdomain_codeset(CADASTRO_TEXT_DOMAIN, "UTF-8");
}

}  // namespace cadastro
