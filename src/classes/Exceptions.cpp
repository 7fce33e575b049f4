#include "Exceptions.h"

#include <utility>

namespace cadastro {

// The constructor is kept out of line so that its return address lies in the
// code that raised the error.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

EDatabaseError EDatabaseError::ForComponent(const std::string& componentName,
                                            const std::string& message) {
  return EDatabaseError(componentName + ": " + message);
}

}  // namespace cadastro
