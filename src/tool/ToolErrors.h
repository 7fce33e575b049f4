// The tool's exit statuses and the two kinds of failure that lead to them.
// Errors of the data layer (EFOpenError, EDBClient, ...) count as refusals.
#pragma once

#include <stdexcept>
#include <string>

namespace cadastro {

enum ExitStatus { kExitDone = 0, kExitRefused = 1, kExitUsage = 2 };

// The command line asks for something that cannot be: status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work was refused or failed, and the message says why: status 1.
class ToolFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cadastro
