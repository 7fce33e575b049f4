// The errors of the register on a server. Both are database errors, so the
// window shows them in its error box and the tool as a refusal.
#pragma once

#include <string>

#include "Exceptions.h"

namespace cadastro {

// The server answered and refused: a right the role lacks, a register not
// initialised, a statement the schema rejects. The message is the server's.
class EServerError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  const char* ClassName() const override { return "EServerError"; }
};

// The server could not be reached, cannot take the desk now (no connection
// free, starting or stopping), or the connection broke. A call refused
// before it was sent changed nothing; one whose answer did not come in time
// may have been taken by the server (each change is one transaction, so it
// was taken whole or not at all).
class EServerUnreachable : public EServerError {
 public:
  using EServerError::EServerError;
  const char* ClassName() const override { return "EServerUnreachable"; }
};

}  // namespace cadastro
