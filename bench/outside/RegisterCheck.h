// What the benchmark needs to know of a register file, read through the
// engine's C interface: its size, its rows and log, and the bytes of text it
// holds (the measure of the program's memory). And the check that the file
// the program wrote at the end of a run loads and holds the run's change.
#pragma once

#include <cstddef>
#include <string>

namespace outside {

struct RegisterFacts {
  double fileBytes = 0;
  size_t rows = 0;        // stored rows, hidden ones included
  size_t logEntries = 0;
  double textBytes = 0;   // every stored text
};

// THROWS std::runtime_error when the file does not load.
RegisterFacts ReadFacts(const std::string& path);
// The written file loads and holds one more row and log entry than the
// register it was opened from (the run's posted modification).
// THROWS std::runtime_error otherwise.
void CheckWritten(const std::string& path, const RegisterFacts& before);

}  // namespace outside
