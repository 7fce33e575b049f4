/*
 * Holds the list of judged figures and the rule that turns a figure and a register name into a
 * bound. The driver makes a table row of each figure and asks GoalFor for each cell that has
 * samples; an empty answer leaves the median without a verdict. Only the size and a trailing -2cpu
 * are read from the name, so 3m-mixed is held to the bounds of 3m.
 */
#include "Goals.h"

namespace outside {
namespace {

bool EndsWith(const std::string& s, const std::string& end) {
  // The size test comes first: for a shorter s the subtraction would wrap and compare would throw.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
bool StartsWith(const std::string& s, const std::string& start) { return s.compare(0, start.size(), start) == 0; }

// The register's size: "1m", "3m", "10m", ... (before the first '-').
std::string SizeOf(const std::string& name) { return name.substr(0, name.find('-')); }

}  // namespace

const std::vector<GoalFigure>& GoalFigures() {
  using K = GoalFigure::Kind;
  // Each step is a lookup key into the measured figures and must match the driver's spelling
  // exactly, or the row shows only dashes.
  static const std::vector<GoalFigure> list = {
      {"whole run's peak / text, a title click included", "peak memory at close, MiB", K::kMultipleOfText},
      {"first key \"j\", 0.5 s after the paint, ms", "type \"j\" (first key, 0.5 s after the paint)", K::kMilliseconds},
      {"keys after the first (\"o\"), ms", "type \"o\"", K::kMilliseconds},
      {"keys after the first (\"s\"), ms", "type \"s\"", K::kMilliseconds},
      {"Backspace to an empty box, ms", "Backspace (empty box)", K::kMilliseconds},
      {"title click (first ordering), ms", "click title Nome (first ordering)", K::kMilliseconds},
      {"post into the ordered view, ms", "post of an edited row (navigator Post)", K::kMilliseconds},
      {"start / pugixml's parse", "start to painted grid", K::kRatioToParse},
      {"close / a synced write", "close (Alt+F4) to file in place", K::kRatioToWrite},
      {"file in place to process gone, ms", "file in place to process gone", K::kMilliseconds},
  };
  return list;
}

std::optional<double> GoalFor(const GoalFigure& figure, const std::string& name) {
  const bool two_cpus = EndsWith(name, "-2cpu");
  const std::string size = SizeOf(name);
  const bool up_to_3m = size == "100k" || size == "1m" || size == "3m";
  const std::string& step = figure.step;
  // Must stay ahead of the two-CPU return, being the one kind with a bound there: 1m-mixed-2cpu
  // gets 1.0, 1m-mixed gets 0.6.
  if (figure.kind == GoalFigure::Kind::kRatioToParse) return two_cpus ? 1.0 : 0.6;
  if (two_cpus) return std::nullopt;
  if (figure.kind == GoalFigure::Kind::kMultipleOfText) {
    if (size == "1m") return 3.0;
    if (size == "3m" || size == "10m") return 2.5;
    return std::nullopt;
  }
  // Sizes outside both tests fall through to no bound.
  if (StartsWith(step, "type \"j\"")) {
    if (up_to_3m) return 16.0;
    if (size == "10m") return 25.0;
  }
  if ((step == "type \"o\"" || step == "type \"s\"") && up_to_3m) return 8.0;
  if (step == "post of an edited row (navigator Post)" && up_to_3m) return 5.0;
  if (step == "Backspace (empty box)" && size == "10m") return 16.0;
  if (figure.kind == GoalFigure::Kind::kRatioToWrite && size == "1m") return 1.5;
  if (step == "file in place to process gone" && size == "1m") return 50.0;
  return std::nullopt;
}

}  // namespace outside
