// WindowScenario: what one process of the whole-program benchmark does to the
// real register window once its first frame is on the screen. Each step is a
// real input event (QTest) followed by a forced repaint of the grid, timed
// from before the event to after the repaint, and reported on standard output
// as "@ <name> <value>" lines that the driver reads.
#pragma once

#include <cstdint>
#include <string>

namespace cadastro {
class TForm1;
}

namespace bench {

enum class ScenarioKind {
  kStartOnly,  // close as soon as the first frame is painted (nothing written)
  kFull,       // search, sort, move, post, delete, then close (file written)
};

class WindowScenario {
 public:
  WindowScenario(cadastro::TForm1& form, ScenarioKind kind) : form_(form), kind_(kind) {}

  // Runs the steps, then asks the window to close as the user does. The time
  // of that request is returned for the driver's closing figure.
  int64_t Run();

 private:
  // Runs `action`, delivers what it posted and repaints the grid; reports the
  // time and the number of rows in view under `name`.
  template <class Action>
  void Timed(const std::string& name, Action action);
  void Search();
  void Sort();
  void Move();
  void PostAndDelete();

  cadastro::TForm1& form_;
  ScenarioKind kind_;
};

}  // namespace bench
