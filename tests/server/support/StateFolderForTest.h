// Test support: the user's state folder, a scratch one for the test
// ($XDG_STATE_HOME pointed at it while the object lives).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace cadastro::test {

class StateFolderForTest {
 public:
  StateFolderForTest() {
    char folder[] = "/tmp/cadastro-state.XXXXXX";
    path_ = mkdtemp(folder);
    const char* before = std::getenv("XDG_STATE_HOME");
    if (before) before_ = before;
    had_ = before != nullptr;
    setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  ~StateFolderForTest() {
    if (had_)
      setenv("XDG_STATE_HOME", before_.c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(path_);
  }
  std::string Path() const { return path_ + "/cadastro"; }

 private:
  std::string path_;
  std::string before_;
  bool had_ = false;
};

}  // namespace cadastro::test
