/*
 * Builds the seams at the first call and hands every caller the same object by reference.
 */
#include "ServerDeskSeams.h"

namespace cadastro {

ServerDeskSeams& DeskSeams() {
  static ServerDeskSeams seams;
  return seams;
}

}  // namespace cadastro
