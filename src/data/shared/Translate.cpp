#include "Translate.h"

#include <libintl.h>

namespace cadastro {

// Every lookup names the tool's domain, so that a message is translated the
// same way whether or not the process chose a default domain.
const char* Tr(const char* english) { return dgettext(CADASTRO_TEXT_DOMAIN, english); }

const char* TrPlural(const char* one, const char* many, unsigned long count) {
  return dngettext(CADASTRO_TEXT_DOMAIN, one, many, count);
}

std::string FormatValues(const char* pattern, const std::vector<std::string>& values) {
  std::string text;
  for (const char* c = pattern; *c; ++c) {
    const bool place = c[0] == '%' && c[1] >= '1' && c[1] <= '9';
    const size_t index = place ? static_cast<size_t>(c[1] - '1') : 0;
    if (place && index < values.size()) {
      text += values[index];
      ++c;
    } else {
      text += *c;
    }
  }
  return text;
}

}  // namespace cadastro
