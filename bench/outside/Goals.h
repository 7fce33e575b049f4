// The goals the whole program is held to, figure by figure and register by
// register, as the outside benchmark judges them: each is a bound that the
// median of a figure must not pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace outside {

// A figure the goals name: `label` for the table, `step` the step or
// baseline ratio it is read from (see outside_bench.cpp).
struct GoalFigure {
  std::string label;
  std::string step;
  enum class Kind { kMilliseconds, kRatioToParse, kRatioToWrite, kMultipleOfText } kind;
};

// The figures of the goals table, in its order.
const std::vector<GoalFigure>& GoalFigures();

// The bound for `figure` on the register named `name` (SIZE[-SHAPE][-2cpu]),
// or none where no goal holds.
std::optional<double> GoalFor(const GoalFigure& figure, const std::string& name);

}  // namespace outside
