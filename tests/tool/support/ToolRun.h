// Test support for cadastro-tool: a scratch folder per test, the tool run
// in-process on it, and registers built with known rows and history.
#pragma once

#include <string>
#include <vector>

#include "Register.h"

namespace cadastro::test {

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with `args` as if typed after its name.
ToolResult RunToolWith(const std::vector<std::string>& args, bool errIsTerminal = false);

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The whole file; "<missing>" when it does not exist.
std::string ReadFile(const std::string& path);

// A register file holding `rows` as added clients, each logged as an insert.
void WriteRegister(const std::string& path, const std::vector<RowValues>& rows);

}  // namespace cadastro::test
