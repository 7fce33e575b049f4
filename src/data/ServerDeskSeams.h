// ServerDeskSeams: a moment of a desk's life on a server at which a test has
// to act, and which nothing outside the client table reaches: a step the
// test sets and clears again. The program never sets it.
#pragma once

#include <functional>

namespace cadastro {

struct ServerDeskSeams {
  // At opening, between the LISTEN and the load of the register.
  std::function<void()> betweenListenAndLoad;
};

// The process's seams.
ServerDeskSeams& DeskSeams();

}  // namespace cadastro
