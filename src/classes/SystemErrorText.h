// The system's words for an errno value, for messages. strerror may hand
// out one buffer to every thread; this does not.
#pragma once

#include <string>

namespace cadastro {

std::string SystemErrorText(int error);

}  // namespace cadastro
