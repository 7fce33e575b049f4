// The whole program measured as its user meets it: the real executable on
// an X server (Xvfb, with openbox managing the window), keys and clicks sent
// from outside the process (XTest), the repaint of the grid seen from outside
// (XDamage, then the grid's pixels read back), the data file's arrival seen
// with inotify and the process's end with a pidfd. Baselines run as fresh
// processes in the same run: pugixml's bare parse of the same file, the same
// bytes written with `dd conv=fsync`, and a minimal Qt window of the
// register's size measured the same way as the program.
//
//   outside_bench --bin DIR [--data DIR] [--registers a,b,...] [--runs N]
//
// DIR holds cadastro, minimal_window, pugixml_parse and make_clients. The
// registers are generated into the data folder (outside the repository; by
// default under $XDG_CACHE_HOME) when missing. Prints Markdown tables: medians with the range over the runs, and
// ratios against the baselines.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Goals.h"
#include "Measure.h"
#include "Observer.h"
#include "RegisterCheck.h"
#include "Spawn.h"
#include "XSession.h"

namespace {

using outside::Observer;
using outside::Rect;
using outside::SpawnOptions;

constexpr const char* kTitle = "Cadastro de Clientes";
// Where the window definition puts the controls, in client coordinates.
constexpr Rect kGrid{8, 40, 545, 120};
constexpr int kSearchBoxX = 448, kSearchBoxY = 18;
constexpr int kNomeTitleX = 60, kNomeTitleY = 49;
constexpr int kSecondRowX = 60, kSecondRowY = 86;
constexpr int kPostButtonX = 8 + 7 * 24 + 12, kPostButtonY = 20;
// A paint is over once the grid has not been drawn for this long.
constexpr int kQuietMs = 150;
constexpr int kStepTimeoutMs = 120000;
// How long a copied register lies in its folder before the program starts.
// The data layer trusts a file's unchanged size and times only when its last
// change lies more than 2 whole seconds before it was read (FileStamp.cpp's
// racy window, compared in whole seconds); a file read sooner is hashed again
// at the save. 3 s clear that window whatever the fractions of the seconds.
constexpr int64_t kSettledFileNs = 3000000000;

struct Register {
  std::string name;         // as chosen with --registers
  std::string description;  // for the tables
  std::vector<std::string> generator;  // make_clients arguments after FILE; empty: no file (initial rows)
  std::string clients;      // make_clients' first argument
  std::string file;         // the register's file in the data folder: clients-<file>.xml
  std::vector<int> cpus;    // the program held to these CPUs
};

// A register's shape: how make_clients lays out its bytes.
struct Shape {
  std::string name;         // the part of a register's name after its size ("" for plain XML)
  std::string description;
  std::vector<std::string> generator;  // make_clients arguments after FILE
};

const std::vector<Shape>& AllShapes() {
  static const std::vector<Shape> list = {
      {"", "plain XML as the program writes it", {"xml"}},
      {"utf8", "XML in UTF-8", {"xml-utf8"}},
      {"crlf", "CRLF line ends and indented elements", {"xml", "--crlf-indent"}},
      {"accented", "every text 20 characters of accented words", {"xml", "--accented"}},
      {"longlog", "2 modifications a client (a change log three times the clients)", {"xml", "--changes", "2"}},
      {"mixed", "UTF-8, CRLF line ends and indented elements, every text 20 characters of accented words",
       {"xml-utf8", "--crlf-indent", "--accented"}},
  };
  return list;
}

const std::vector<std::pair<std::string, std::string>>& AllSizes() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"100k", "100,000"}, {"1m", "1,000,000"}, {"3m", "3,000,000"}, {"10m", "10,000,000"}};
  return list;
}

// Registers are named SIZE[-SHAPE][-2cpu], for example 1m, 3m-mixed or
// 1m-utf8-2cpu (the program and its parse baseline held to CPUs 0 and 1);
// "4" is the program's initial rows without a data file.
bool FindRegister(const std::string& name, Register& out) {
  if (name == "4") {
    out = {"4", "4 rows (the initial rows, no data file)", {}, "", "", {}};
    return true;
  }
  std::string rest = name;
  std::vector<int> cpus;
  const std::string twoCpus = "-2cpu";
  if (rest.size() > twoCpus.size() && rest.compare(rest.size() - twoCpus.size(), twoCpus.size(), twoCpus) == 0) {
    rest.resize(rest.size() - twoCpus.size());
    cpus = {0, 1};
  }
  for (const auto& [size, clients] : AllSizes()) {
    for (const Shape& shape : AllShapes()) {
      const std::string file = shape.name.empty() ? size : size + "-" + shape.name;
      if (file != rest) continue;
      std::string description = clients + " clients, " + shape.description;
      if (!cpus.empty()) description += ", program held to 2 CPUs (taskset -c 0,1)";
      out = {name, description, shape.generator, size, file, cpus};
      return true;
    }
  }
  return false;
}

// Where the generated registers are kept between runs (up to 1.2 GB):
// $XDG_CACHE_HOME/cadastro/outside-bench, or ~/.cache/cadastro/outside-bench.
std::string DefaultDataFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::string(cache) + "/cadastro/outside-bench";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache/cadastro/outside-bench";
}

struct Options {
  std::string bin;
  std::string data = DefaultDataFolder();
  std::vector<std::string> registers = {"4", "100k", "1m", "1m-2cpu", "1m-utf8", "1m-crlf", "1m-accented",
                                        "1m-longlog", "1m-mixed", "1m-mixed-2cpu", "3m", "3m-mixed", "10m"};
  int runs = 5;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) if (!item.empty()) out.push_back(item);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string SourceFile(const Options& o, const Register& r) {
  if (r.generator.empty()) return "";
  return o.data + "/clients-" + r.file + ".xml";
}

void Generate(const Options& o, const Register& r, const std::string& path) {
  if (path.empty() || Exists(path)) return;
  std::fprintf(stderr, "generating %s...\n", path.c_str());
  std::vector<std::string> args = {o.bin + "/make_clients", r.clients, r.generator[0], path + ".part"};
  args.insert(args.end(), r.generator.begin() + 1, r.generator.end());
  SpawnOptions so{o.data, {}, {}};
  outside::TimeProcess(args, so);
  Run("mv '" + path + ".part' '" + path + "'");
}

// A fresh folder holding a synced copy of the register as cadastro.xml, so
// that no writeback of it is pending while the program runs.
std::string PrepareFolder(const Options& o, const std::string& source, const std::string& label) {
  const std::string folder = o.data + "/work/" + label;
  Run("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  if (!source.empty()) Run("cp '" + source + "' '" + folder + "/cadastro.xml' && sync -f '" + folder + "/cadastro.xml'");
  return folder;
}

using Figures = std::map<std::string, double>;

// A click paints the grid at once (the pressed title, the new current row)
// and may then keep the program busy for longer than the quiet time before
// the outcome is painted: after a click the picture must also stay as it is
// for this long, or the later paint is the one timed.
constexpr int kClickConfirmMs = 1500;

double StepMs(Observer& watch, int64_t sentNs, const std::string& what, bool click = false) {
  int64_t painted = watch.WaitPaintSettled(sentNs, kQuietMs, kStepTimeoutMs);
  if (painted < 0) throw std::runtime_error("no repaint of the grid after " + what);
  while (click) {
    watch.Idle(bench::NowNs() + static_cast<int64_t>(kClickConfirmMs) * 1000000);
    if (watch.LastPaintNs() == painted) break;
    painted = watch.WaitPaintSettled(painted, kQuietMs, kStepTimeoutMs);
  }
  return bench::MsBetween(sentNs, painted);
}

// One run of the program: start, search, order, post, close.
Figures RunProgram(const Options& o, Observer& watch, const Register& r, const std::string& source, int run,
                   std::string& writtenFile) {
  const std::string folder = PrepareFolder(o, source, r.name + "-" + std::to_string(run));
  // A register is normally written by an earlier session, long before: a
  // file changed within the file stamp's window is read once more at the
  // save to be sure no one else changed it, which a user's file never needs.
  if (!source.empty()) watch.Idle(bench::NowNs() + kSettledFileNs);
  watch.Expect(kTitle, kGrid, folder, "cadastro.xml");
  int64_t spawned = 0;
  const pid_t pid = outside::Spawn({o.bin + "/cadastro"}, {folder, {"QT_QPA_PLATFORM=xcb"}, r.cpus}, spawned);
  watch.WatchProcess(pid);
  Figures f;
  const int64_t painted = watch.WaitPaintSettled(spawned, kQuietMs * 2, kStepTimeoutMs);
  if (painted < 0) {
    // A program that never painted may never end by itself either.
    kill(pid, SIGKILL);
    outside::Reap(pid);
    throw std::runtime_error("the window of " + r.name + " was not painted (see " + folder + ")");
  }
  if (!watch.RegionHasContent()) throw std::runtime_error("the grid of " + r.name + " is blank");
  f["start to painted grid"] = bench::MsBetween(spawned, painted);
  f["start to window mapped"] = bench::MsBetween(spawned, watch.WindowMappedNs());
  f["peak memory after load, MiB"] = static_cast<double>(bench::PeakMemoryKb("/proc/" + std::to_string(pid) + "/status")) / 1024;

  // The search box gets the focus by a click; the first key follows 0.5 s
  // after the first paint, as a user's first key would.
  watch.Idle(painted + 200000000);
  watch.Click(kSearchBoxX, kSearchBoxY);
  watch.Idle(painted + 500000000);
  f["type \"j\" (first key, 0.5 s after the paint)"] = StepMs(watch, watch.Key("j"), "j");
  f["type \"o\""] = StepMs(watch, watch.Key("o"), "o");
  f["type \"s\""] = StepMs(watch, watch.Key("s"), "s");
  f["Backspace (\"jo\")"] = StepMs(watch, watch.Key("BackSpace"), "Backspace");
  f["Backspace (\"j\")"] = StepMs(watch, watch.Key("BackSpace"), "Backspace");
  f["Backspace (empty box)"] = StepMs(watch, watch.Key("BackSpace"), "Backspace");
  f["click title Nome (first ordering)"] = StepMs(watch, watch.Click(kNomeTitleX, kNomeTitleY), "title click", true);
  StepMs(watch, watch.Click(kSecondRowX, kSecondRowY), "cell click", true);
  StepMs(watch, watch.Key("x"), "typing into a cell");
  f["post of an edited row (navigator Post)"] = StepMs(watch, watch.Click(kPostButtonX, kPostButtonY), "Post", true);

  watch.Idle(bench::NowNs() + 100000000);
  // What the save adds is told by the memory held and the peak just before
  // the close against the peak at the end.
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  f["memory held before close, MiB"] = static_cast<double>(bench::HeldMemoryKb(status)) / 1024;
  f["peak memory before close, MiB"] = static_cast<double>(bench::PeakMemoryKb(status)) / 1024;
  const int64_t closing = watch.Key("F4", "Alt_L");
  const bool done = watch.WaitFileAndExit(kStepTimeoutMs);
  if (!done) kill(pid, SIGKILL);  // still open after the close: the run has failed
  const outside::Ended ended = outside::Reap(pid);
  if (!done || ended.status != 0)
    throw std::runtime_error("the program did not end well (status " + std::to_string(ended.status) + ", see " +
                             folder + ")");
  f["close (Alt+F4) to file in place"] = bench::MsBetween(closing, watch.FileInPlaceNs());
  f["file in place to process gone"] = bench::MsBetween(watch.FileInPlaceNs(), watch.ExitedNs());
  f["peak memory at close, MiB"] = static_cast<double>(ended.peakMemoryKb) / 1024;
  writtenFile = folder + "/cadastro.xml";
  return f;
}

Figures RunMinimalWindow(const Options& o, Observer& watch, int run) {
  const std::string folder = PrepareFolder(o, "", "minimal-" + std::to_string(run));
  watch.Expect(kTitle, kGrid, folder, "");
  int64_t spawned = 0;
  const pid_t pid =
      outside::Spawn({o.bin + "/minimal_window", "--stay"}, {folder, {"QT_QPA_PLATFORM=xcb"}, {}}, spawned);
  watch.WatchProcess(pid);
  const int64_t painted = watch.WaitPaintSettled(spawned, kQuietMs * 2, kStepTimeoutMs);
  if (painted < 0) throw std::runtime_error("the minimal window was not painted");
  Figures f;
  f["start to painted grid"] = bench::MsBetween(spawned, painted);
  watch.Idle(bench::NowNs() + 100000000);
  watch.Key("F4", "Alt_L");
  watch.WaitFileAndExit(kStepTimeoutMs);
  f["peak memory at close, MiB"] = static_cast<double>(outside::Reap(pid).peakMemoryKb) / 1024;
  return f;
}

struct Samples {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> values;
  void Add(const Figures& f) {
    for (const auto& [name, value] : f) {
      if (!values.count(name)) order.push_back(name);
      values[name].push_back(value);
    }
  }
  void Add(const std::string& name, double value) { Add(Figures{{name, value}}); }
  double Median(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? NAN : bench::Median(it->second);
  }
  std::string Cell(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return "–";
    const auto [lo, hi] = std::minmax_element(it->second.begin(), it->second.end());
    char text[96];
    std::snprintf(text, sizeof text, "%s (%s–%s)", Format(Median(name)).c_str(), Format(*lo).c_str(),
                  Format(*hi).c_str());
    return text;
  }
  static std::string Format(double v) {
    char text[32];
    if (std::isnan(v)) return "–";
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return text;
  }
};

// The order steps appear in the tables.
bool IsMemoryFigure(const std::string& step) { return step.find("memory") != std::string::npos; }

const std::vector<std::string>& StepOrder() {
  static const std::vector<std::string> steps = {
      "start to window mapped", "start to painted grid", "type \"j\" (first key, 0.5 s after the paint)",
      "type \"o\"", "type \"s\"", "Backspace (\"jo\")", "Backspace (\"j\")", "Backspace (empty box)",
      "click title Nome (first ordering)", "post of an edited row (navigator Post)",
      "close (Alt+F4) to file in place", "file in place to process gone", "peak memory after load, MiB",
      "memory held before close, MiB", "peak memory before close, MiB", "peak memory at close, MiB"};
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--bin") o.bin = value;
    else if (flag == "--data") o.data = value;
    else if (flag == "--registers") o.registers = SplitList(value);
    else if (flag == "--runs") o.runs = std::max(1, std::atoi(value.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (o.bin.empty()) {
    std::fprintf(stderr, "usage: outside_bench --bin DIR [--data DIR] [--registers a,b] [--runs N]\n");
    return 2;
  }
  try {
    Run("mkdir -p '" + o.data + "/work'");
    // The processes start in folders of their own: every path absolute.
    for (std::string* path : {&o.bin, &o.data}) {
      char resolved[PATH_MAX];
      if (!realpath(path->c_str(), resolved)) throw std::runtime_error("no folder " + *path);
      *path = resolved;
    }
    outside::XSession screen(o.data + "/work");
    Observer watch;

    Samples minimal;
    std::map<std::string, Samples> program, baselines;
    std::map<std::string, outside::RegisterFacts> facts;
    for (const std::string& name : o.registers) {
      Register found;
      if (!FindRegister(name, found)) throw std::runtime_error("no register named " + name);
      const Register* r = &found;
      const std::string source = SourceFile(o, *r);
      Generate(o, *r, source);
      if (!source.empty()) facts[name] = outside::ReadFacts(source);
      std::fprintf(stderr, "%s:", name.c_str());
      for (int run = 0; run < o.runs; ++run) {
        std::string written;
        program[name].Add(RunProgram(o, watch, *r, source, run, written));
        if (run == 0 && !source.empty()) outside::CheckWritten(written, facts[name]);
        if (name == "4") minimal.Add(RunMinimalWindow(o, watch, run));
        if (!source.empty()) {
          const std::string folder = o.data + "/work/" + name + "-" + std::to_string(run);
          const SpawnOptions so{folder, {}, {}};
          // The parse is held to the program's CPUs, so that the ratio
          // compares the two on the same cores.
          const SpawnOptions parseOn{folder, {}, r->cpus};
          baselines[name].Add("pugixml bare parse",
                              outside::TimeProcess({o.bin + "/pugixml_parse", source}, parseOn));
          baselines[name].Add("dd conv=fsync of the written file",
                              outside::TimeProcess({"dd", "if=" + written, "of=" + folder + "/dd-copy", "bs=4M",
                                                    "conv=fsync", "status=none"}, so));
          Run("rm -rf '" + folder + "'");
        }
        std::fprintf(stderr, " %d", run + 1);
      }
      std::fprintf(stderr, "\n");
    }

    // The tables.
    std::printf("\n## Outside: medians (range) in milliseconds over %d runs\n", o.runs);
    for (const std::string& name : o.registers) {
      Register found;
      FindRegister(name, found);
      const Register* r = &found;
      const Samples& s = program[name];
      std::printf("\n### %s\n\n", r->description.c_str());
      if (facts.count(name)) {
        const auto& fa = facts[name];
        std::printf("File %.1f MB, %zu stored rows, %zu log entries, %.1f MB of text.\n\n", fa.fileBytes / 1e6,
                    fa.rows, fa.logEntries, fa.textBytes / 1e6);
      }
      std::printf("| step | program | baseline | ratio |\n|---|---|---|---|\n");
      for (const std::string& step : StepOrder()) {
        std::string baseline = "", ratio = "";
        const double ours = s.Median(step);
        auto put = [&](const Samples& b, const std::string& bname, const std::string& label) {
          const double theirs = b.Median(bname);
          baseline = label + ": " + b.Cell(bname);
          ratio = Samples::Format(ours / theirs) + "×";
        };
        if (step == "start to painted grid" && name == "4") put(minimal, step, "minimal Qt window");
        if (step == "peak memory at close, MiB" && name == "4") put(minimal, step, "minimal Qt window");
        if (step == "start to painted grid" && baselines.count(name)) put(baselines[name], "pugixml bare parse", "pugixml bare parse");
        if (step == "close (Alt+F4) to file in place" && baselines.count(name))
          put(baselines[name], "dd conv=fsync of the written file", "dd conv=fsync");
        if (IsMemoryFigure(step) && facts.count(name)) {
          baseline = "text " + Samples::Format(facts[name].textBytes / 1048576.0) + " MiB";
          ratio = Samples::Format(ours * 1048576.0 / facts[name].textBytes) + "×";
        }
        std::printf("| %s | %s | %s | %s |\n", step.c_str(), s.Cell(step).c_str(), baseline.c_str(), ratio.c_str());
      }
    }

    // Every register side by side: the figures the goals are judged by.
    std::printf("\n## Outside: at a glance (medians, range in brackets)\n\n| figure |");
    for (const std::string& name : o.registers) std::printf(" %s |", name.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < o.registers.size(); ++i) std::printf("---|");
    std::printf("\n");
    auto row = [&](const std::string& label, auto cell) {
      std::printf("| %s |", label.c_str());
      for (const std::string& name : o.registers) std::printf(" %s |", cell(name).c_str());
      std::printf("\n");
    };
    auto ratioCell = [&](const std::string& name, const std::string& step, const std::string& against) {
      if (!baselines.count(name)) return std::string("–");
      const std::vector<double>& ours = program[name].values[step];
      const std::vector<double>& theirs = baselines[name].values[against];
      std::vector<double> ratios;
      for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
      if (ratios.empty()) return std::string("–");
      const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
      return Samples::Format(bench::Median(ratios)) + "× (" + Samples::Format(*lo) + "–" + Samples::Format(*hi) + ")";
    };
    auto peakCell = [&](const std::string& name, const std::string& step) {
      const std::vector<double>& mib = program[name].values[step];
      if (mib.empty()) return std::string("–");
      if (!facts.count(name)) return Samples::Format(bench::Median(mib)) + " MiB";
      std::vector<double> ratios;
      for (double m : mib) ratios.push_back(m * 1048576.0 / facts[name].textBytes);
      const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
      return Samples::Format(bench::Median(mib)) + " MiB, " + Samples::Format(bench::Median(ratios)) + "× (" +
             Samples::Format(*lo) + "–" + Samples::Format(*hi) + ")";
    };
    for (const std::string& step : StepOrder()) {
      if (IsMemoryFigure(step)) {
        row(step + " / text", [&](const std::string& name) { return peakCell(name, step); });
        continue;
      }
      row(step + ", ms", [&](const std::string& name) { return program[name].Cell(step); });
      if (step == "start to painted grid")
        row("  ratio to pugixml's parse (per run)",
            [&](const std::string& name) { return ratioCell(name, step, "pugixml bare parse"); });
      if (step == "close (Alt+F4) to file in place")
        row("  ratio to dd conv=fsync (per run)",
            [&](const std::string& name) { return ratioCell(name, step, "dd conv=fsync of the written file"); });
    }

    // The goals: each register's median against its bound, where one holds.
    std::printf("\n## Outside: the goals (medians; the bound, and whether it is met)\n\n| figure |");
    for (const std::string& name : o.registers) std::printf(" %s |", name.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < o.registers.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const outside::GoalFigure& figure : outside::GoalFigures()) {
      row(figure.label, [&](const std::string& name) {
        using K = outside::GoalFigure::Kind;
        std::vector<double> per_run;
        const std::vector<double>& ours = program[name].values[figure.step];
        if (figure.kind == K::kMilliseconds) per_run = ours;
        if (figure.kind == K::kMultipleOfText && facts.count(name))
          for (double m : ours) per_run.push_back(m * 1048576.0 / facts[name].textBytes);
        if ((figure.kind == K::kRatioToParse || figure.kind == K::kRatioToWrite) && baselines.count(name)) {
          const std::vector<double>& theirs = baselines[name].values[figure.kind == K::kRatioToParse
                                                                         ? "pugixml bare parse"
                                                                         : "dd conv=fsync of the written file"];
          for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) per_run.push_back(ours[i] / theirs[i]);
        }
        if (per_run.empty()) return std::string("–");
        const double median = bench::Median(per_run);
        const std::string unit = figure.kind == K::kMilliseconds ? "" : "×";
        std::string cell = Samples::Format(median) + unit;
        if (const auto bound = outside::GoalFor(figure, name))
          cell += " (≤ " + Samples::Format(*bound) + unit + ": " + (median <= *bound ? "met" : "**missed**") + ")";
        return cell;
      });
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "outside_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
