/*
 * Runs the tool inside the test process with its output caught in strings, and gives tests a
 * temporary folder and helpers to write and read files and registers in it.
 */
#include "ToolRun.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Tool.h"

namespace cadastro::test {

ToolResult RunToolWith(const std::vector<std::string>& args, bool errIsTerminal) {
  std::ostringstream out, err;
  const int status = RunTool(args, out, err, errIsTerminal);
  return {status, out.str(), err.str()};
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cadastro-tool-test.XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so `pattern` holds the real folder name only
  // after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both a failed open and a failed write.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteRegister(const std::string& path, const std::vector<RowValues>& rows) {
  Register reg = Register::Open(path);
  for (const RowValues& row : rows) reg.Table().Insert(row);
  reg.Save();
}

}  // namespace cadastro::test
