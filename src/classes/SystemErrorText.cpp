#include "SystemErrorText.h"

#include <string.h>

namespace cadastro {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, in `buffer` or a constant string.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace cadastro
