// ServerDeskSeams: two moments of a desk's life on a server at which a test
// has to act, and which nothing outside the client table reaches: each is a
// step the test sets and clears again. The program never sets them.
#pragma once

#include <functional>

namespace cadastro {

struct ServerDeskSeams {
  // At opening, between the LISTEN and the load of the register.
  std::function<void()> betweenListenAndLoad;
  // As other desks' changes are taken in: after the engine replayed them,
  // before the table and its controls show them.
  std::function<void()> afterReplay;
};

// The process's seams.
ServerDeskSeams& DeskSeams();

}  // namespace cadastro
