// Progress: a one-line progress report, redrawn in place on a terminal
// ("import: checking clientes.csv  42%"), at most a few times a second so
// that drawing it costs nothing next to the work. Off, it prints nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace cadastro {

class Progress {
 public:
  Progress(std::ostream& terminal, bool enabled) : out_(terminal), enabled_(enabled) {}
  ~Progress() { Clear(); }

  // Starts a step of `total` units (0: a step without a measure).
  void Begin(const std::string& step, size_t total);
  void Update(size_t done);
  // Removes the line, leaving the terminal as it was.
  void Clear();

 private:
  void Draw(size_t done);

  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
  std::string step_;
  size_t total_ = 0;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace cadastro
