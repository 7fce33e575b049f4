// The data files the whole-program benchmark opens: one register per size,
// in the plain XML form (the form the program writes) and the binary form,
// made by the generator and kept in a cache folder between runs.
#pragma once

#include <cstddef>
#include <string>

#include "dsengine.h"

namespace bench {

struct RegisterFile {
  std::string label;  // "10k", "100k", "1m"
  size_t clients = 0;
  std::string xmlPath;
  std::string binaryPath;
  size_t xmlBytes = 0;
  size_t binaryBytes = 0;
  size_t storedRows = 0;
  size_t visibleRows = 0;
  size_t logEntries = 0;
  size_t textBytes = 0;  // every stored text, hidden rows included
};

// Makes sure both files of the size are in `folder` and readable by the
// engine, writing them when they are missing or stale. THROWS
// std::runtime_error when a file cannot be made.
RegisterFile PrepareRegister(const std::string& folder, const std::string& label, size_t clients);

// The file loaded into a new engine table (ds_destroy it), or null.
ds_table* LoadRegister(const std::string& path, std::string& error);

}  // namespace bench
