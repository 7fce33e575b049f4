// The whole-program benchmark: the register window started on registers of
// 4 rows (the initial data), 10 thousand, 100 thousand and 1 million clients,
// each run a fresh process of the real program code (window_run) under the
// offscreen platform, in a folder of its own holding the data file. Beside it,
// in the same run, the baselines: a minimal Qt window painting a 4-row grid
// (the start-up floor) and SQLite in memory doing the same search and
// orderings over the same rows. Prints Markdown tables of medians and ratios.
//
//   program_bench [--sizes 10k,100k,1m] [--runs N] [--data DIR] [--work DIR]
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileBaselines.h"
#include "Measure.h"
#include "RegisterFiles.h"
#include "SqliteBaseline.h"

namespace bench {
namespace {

// The work falls into two phases, measuring and printing. MeasureSmall and MeasureSize start child
// processes one after another, and AddStart and AddFull turn what each child reported into Samples
// filed under string names. The Print functions look up medians by those same names, so a name
// changed on one side must change on the other. main() begins the tables only after the last
// measurement has ended, and a failed run or check throws up to it, which ends the program with
// status 1.
struct Options {
  std::vector<std::string> sizes{"10k", "100k", "1m"};
  int runs = 0;  // 0: by size
  std::string data = "bench-data";
  std::string work = "bench-work";
  std::string bin;  // folder of window_run and minimal_window
};

// Reads the number in front of an optional k or m: "100k" takes scale 1000, drops the last
// character and gives 100 × 1000 = 100000, while "250" has scale 1, keeps all its digits and gives
// 250. The label must not be empty, since back() needs a character; ParseOptions drops empty items
// for that reason.
size_t ClientsOf(const std::string& label) {
  const char last = label.back();
  const size_t scale = last == 'k' ? 1000 : last == 'm' ? 1000000 : 1;
  return std::stoul(label.substr(0, label.size() - (scale == 1 ? 0 : 1))) * scale;
}

// A positive --runs wins for every size. Otherwise larger registers get fewer runs: 9 at 10
// thousand clients, 7 from 100 thousand, 5 from 1 million. The counts are odd, so each has one
// middle sample.
int RunsFor(const Options& o, size_t clients) {
  if (o.runs > 0) return o.runs;
  return clients >= 1000000 ? 5 : clients >= 100000 ? 7 : 9;
}

// Follows the /proc/self/exe link and cuts the name at the last slash, so that the child programs
// are found beside this one whatever the current folder is. Falls back to "." if the link cannot
// be read.
std::string OwnFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink() writes no terminating zero, so the string must be built from the returned length.
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Copies the data file into a run's folder and syncs it, so that no
// writeback of the copy is still going on while the run is timed.
void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // O_TRUNC matters because the same path is used again for every run: a shorter file copied over
  // a longer one would otherwise keep the old tail.
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && !in.bad();
  // write() may accept only part of the bytes, so the loop goes on from `done` until all are out.
  // A result of 0 counts as a failure, which keeps the loop from spinning without progress.
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The && skips the sync once something has failed, while the close below is still tried for any
  // descriptor that was opened, so that none leaks. An error from close also fails the copy.
  ok = ok && fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot copy " + from + " to " + to);
}

// A file that cannot be examined counts as 0 bytes, so the check in MeasureSize takes a vanished
// data file for a changed one.
size_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// A fresh folder for one run, emptied of what an earlier run left.
std::string RunFolder(const Options& o, const std::string& name) {
  // The results of mkdir and unlink are ignored because a folder that exists already and a file
  // that is not there are both normal here. mkdir makes one level only, so the parent of the work
  // folder has to exist.
  mkdir(o.work.c_str(), 0755);
  const std::string folder = o.work + "/" + name;
  mkdir(folder.c_str(), 0755);
  unlink((folder + "/cadastro.xml").c_str());
  unlink((folder + "/stderr.txt").c_str());
  return folder;
}

// Samples of every figure, one per run.
struct Samples {
  // Keyed by figure name, such as "key1_ms", "key1_rows" or "start". Add creates the list at the
  // first sample of a name.
  std::map<std::string, std::vector<double>> values;
  void Add(const std::string& name, double v) { values[name].push_back(v); }
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  double Median(const std::string& name) const {
    // Uses find, as operator[] would insert an empty list and cannot be called in a const method.
    // A name without samples gives NaN, which Ms and Ratio print as a dash instead of a number.
    auto it = values.find(name);
    return it == values.end() ? NAN : bench::Median(it->second);
  }
};

// These are the names under which the window's scenario must report its steps. AddFull demands
// "<name>_ms" for each of them and PrintFigures has a table row for each, so a new step needs an
// entry in all these places.
const char* const kStepNames[] = {"key1",  "key2",      "key3",     "back2",        "back1",   "empty",
                                  "title_nome", "title_cidade", "title_nome_again", "pgdn", "ctrl_end",
                                  "ctrl_home", "thumb_middle", "repaint", "post", "delete"};

// Runs window_run once in `folder` with mode "full" or "start". An exit status of 0 is not enough:
// without a first_frame_ns figure the window never painted and there is nothing to time, so that
// also throws, with the child's output and the folder's stderr.txt in the message.
ChildResult RunWindow(const Options& o, const std::string& folder, const char* mode) {
  ChildResult r = RunChild(o.bin + "/window_run", {mode}, folder, {"QT_QPA_PLATFORM=offscreen"});
  if (r.exitStatus != 0 || !r.Has("first_frame_ns")) {
    std::ifstream err(folder + "/stderr.txt");
    std::stringstream s;
    s << err.rdbuf();
    throw std::runtime_error(std::string("window_run ") + mode + " in " + folder + " failed (status " +
                             std::to_string(r.exitStatus) + "):\n" + r.output + s.str());
  }
  return r;
}

// Subtracts the moment the parent spawned the child from moments the child reported itself, which
// holds only while both processes read the same system-wide clock. All three figures count from
// the spawn, so "_to_main" and "_to_form" are parts of the total and must not be added to it.
void AddStart(Samples& s, const ChildResult& r, const std::string& name) {
  s.Add(name, MsBetween(r.spawnedNs, static_cast<int64_t>(r.Get("first_frame_ns"))));
  s.Add(name + "_to_main", MsBetween(r.spawnedNs, static_cast<int64_t>(r.Get("main_ns"))));
  s.Add(name + "_to_form", MsBetween(r.spawnedNs, static_cast<int64_t>(r.Get("form_created_ns"))));
}

void AddFull(Samples& s, const ChildResult& r) {
  AddStart(s, r, "start");
  for (const char* step : kStepNames) {
    const std::string ms = std::string(step) + "_ms";
    // A missing step stops the benchmark here; without this test a scenario that skipped a step
    // would go unnoticed into the medians.
    if (!r.Has(ms)) throw std::runtime_error(std::string("the run reported no figure for ") + step);
    s.Add(ms, r.Get(ms));
    s.Add(std::string(step) + "_rows", r.Get(std::string(step) + "_rows"));
  }
  s.Add("close_ms", r.Get("close_ms"));
  // close_ms is measured inside the child and stops when its RunProgram returns. This figure
  // starts at the same request but ends when the parent saw the process exit, so it also covers
  // the teardown after the shutdown.
  s.Add("close_exit_ms", MsBetween(static_cast<int64_t>(r.Get("close_request_ns")), r.exitedNs));
  s.Add("hwm_kb", r.Get("hwm_kb"));
  s.Add("hwm_at_start_kb", r.Get("hwm_at_start_kb"));
}

// The file a full run wrote must hold the register it started from plus the
// run's two changes (a modification and a deletion) in the change log.
void CheckWritten(const std::string& folder, size_t logBefore) {
  std::string error;
  ds_table* t = LoadRegister(folder + "/cadastro.xml", error);
  if (!t) throw std::runtime_error("the data file written at closing does not load: " + error);
  // The count is taken before ds_destroy frees the table, and the table is freed before the
  // comparison can throw, so neither outcome leaks it. A register that started with 120 log
  // entries must come back with 122.
  const size_t log = ds_log_count(t);
  ds_destroy(t);
  if (log != logBefore + 2)
    throw std::runtime_error("the data file written at closing holds " + std::to_string(log) +
                             " log entries, expected " + std::to_string(logBefore + 2));
}

// Everything measured for one register size; the printing functions make one column or one group
// of rows out of each.
struct SizeResult {
  RegisterFile file;
  Samples s;
  SqliteFigures sqlite;
  FileBaselines files;
};

struct SmallResult {
  Samples program;  // the register on its 4 initial rows
  Samples minimal;  // the minimal Qt window
};

SmallResult MeasureSmall(const Options& o, int runs) {
  SmallResult out;
  std::fprintf(stderr, "4 rows and the minimal window: %d runs each\n", runs);
  const std::string folder = RunFolder(o, "small");
  // One run of each to warm the page cache, not counted.
  RunWindow(o, folder, "full");
  // The exit status of this warming run is not looked at; a minimal_window that cannot run is
  // caught by the first counted run below.
  RunChild(o.bin + "/minimal_window", {}, folder, {"QT_QPA_PLATFORM=offscreen"});
  // The two programs take turns within one loop, so a slow change in the machine's load falls on
  // both sides of the start-up ratio rather than on one.
  for (int r = 0; r < runs; ++r) {
    const ChildResult m = RunChild(o.bin + "/minimal_window", {}, folder, {"QT_QPA_PLATFORM=offscreen"});
    if (m.exitStatus != 0 || !m.Has("first_frame_ns")) throw std::runtime_error("minimal_window failed:\n" + m.output);
    AddStart(out.minimal, m, "start");
    out.minimal.Add("hwm_kb", m.Get("hwm_kb"));
    // A full run writes its changed register when it closes. Without this the next run would load
    // that file instead of starting from the 4 initial rows.
    unlink((folder + "/cadastro.xml").c_str());
    AddFull(out.program, RunWindow(o, folder, "full"));
  }
  return out;
}

SizeResult MeasureSize(const Options& o, const std::string& label) {
  SizeResult out;
  out.file = PrepareRegister(o.data, label, ClientsOf(label));
  const int runs = RunsFor(o, out.file.clients);
  std::fprintf(stderr, "%s clients: %d runs\n", label.c_str(), runs);
  const std::string folder = RunFolder(o, label);
  // Each pass does a full run on the XML file and then a start-only run on the binary one. The
  // warming pass makes the same runs and checks but adds no samples.
  for (int r = -1; r < runs; ++r) {  // run -1 warms the page cache
    CopyFile(out.file.xmlPath, folder + "/cadastro.xml");
    const ChildResult full = RunWindow(o, folder, "full");
    // Has to come before the next CopyFile, which overwrites the file that the full run wrote. One
    // check per size is made, in the uncounted pass.
    if (r == -1) CheckWritten(folder, out.file.logEntries);
    // The binary form goes under the same .xml name, the one the program opens. The copy is needed
    // again in every pass because the full run has just replaced the folder's file.
    CopyFile(out.file.binaryPath, folder + "/cadastro.xml");
    const ChildResult start = RunWindow(o, folder, "start");
    if (FileSize(folder + "/cadastro.xml") != out.file.binaryBytes)
      throw std::runtime_error("a run without changes rewrote the data file");
    if (r < 0) continue;
    AddFull(out.s, full);
    AddStart(out.s, start, "start_binary");
    out.s.Add("hwm_binary_kb", start.Get("hwm_kb"));
  }
  unlink((folder + "/cadastro.xml").c_str());

  std::string error;
  ds_table* t = LoadRegister(out.file.xmlPath, error);
  if (!t) throw std::runtime_error(error);
  // The order of these prefixes is a contract with PrintBaselines, which pairs likeMs[0] to
  // likeMs[3] with key1, key2, key3 and empty by position.
  out.sqlite = MeasureSqlite(t, {"j", "jo", "jos", ""}, runs);
  ds_destroy(t);
  out.files = MeasureFileBaselines(out.file.xmlPath, folder, runs);
  return out;
}

// ---- Printing ---------------------------------------------------------------

std::string Ms(double v) {
  // Keeps about three significant digits: 9.87 prints as "9.87", 42.31 as "42.3" and 250.4 as
  // "250".
  if (std::isnan(v)) return "–";
  char b[32];
  std::snprintf(b, sizeof b, v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v);
  return b;
}

std::string Ratio(double a, double b) {
  // A divisor of zero or below gives a dash too, so a baseline too quick to measure does not print
  // as infinity. Otherwise 30 over 20 prints "1.50" and 120 over 10 prints "12.0".
  if (std::isnan(a) || std::isnan(b) || b <= 0) return "–";
  char buf[32];
  std::snprintf(buf, sizeof buf, a / b < 10 ? "%.2f" : "%.1f", a / b);
  return buf;
}

std::string Mb(double kb) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", kb / 1024.0);
  return b;
}

std::string Count(double n) {
  std::string s = std::to_string(static_cast<long long>(std::llround(n)));
  // Walks from the right in steps of three, so an inserted comma never shifts the positions still
  // to come: "1234567" becomes "1234,567" at 4 and then "1,234,567" at 1. The test i > 0 prevents
  // a leading comma in "100".
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

void PrintFigures(const SmallResult& small, const std::vector<SizeResult>& sizes) {
  std::printf("\n### Whole program, median ms (rows in view after the step)\n\n| step | 4 rows |");
  for (const SizeResult& s : sizes) std::printf(" %s |", s.file.label.c_str());
  std::printf("\n|---|---|");
  for (size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
  std::printf("\n");

  // Prints one step across all sizes, adding "_ms" and "_rows" to the name itself; callers pass
  // the bare step name. Row counts appear for the sized registers only, not in the 4-row column.
  const auto line = [&](const char* title, const std::string& name, bool rows) {
    std::printf("| %s | %s |", title, Ms(small.program.Median(name + "_ms")).c_str());
    for (const SizeResult& s : sizes) {
      std::printf(" %s", Ms(s.s.Median(name + "_ms")).c_str());
      if (rows) std::printf(" (%s)", Count(s.s.Median(name + "_rows")).c_str());
      std::printf(" |");
    }
    std::printf("\n");
  };
  // The start figures are stored without the "_ms" ending, so they cannot go through `line` and
  // are looked up directly.
  std::printf("| start to first painted grid, XML file | %s |", Ms(small.program.Median("start")).c_str());
  for (const SizeResult& s : sizes) std::printf(" %s |", Ms(s.s.Median("start")).c_str());
  std::printf("\n| start to first painted grid, binary file | – |");
  for (const SizeResult& s : sizes) std::printf(" %s |", Ms(s.s.Median("start_binary")).c_str());
  std::printf("\n| of which: process start to main() | %s |", Ms(small.program.Median("start_to_main")).c_str());
  for (const SizeResult& s : sizes) std::printf(" %s |", Ms(s.s.Median("start_to_main")).c_str());
  std::printf("\n| of which: start to window created (table open) | %s |",
              Ms(small.program.Median("start_to_form")).c_str());
  for (const SizeResult& s : sizes) std::printf(" %s |", Ms(s.s.Median("start_to_form")).c_str());
  std::printf("\n");
  line("type \"j\"", "key1", true);
  line("type \"o\" (\"jo\")", "key2", true);
  line("type \"s\" (\"jos\")", "key3", true);
  line("Backspace (\"jo\")", "back2", true);
  line("Backspace (\"j\")", "back1", true);
  line("Backspace (empty)", "empty", true);
  line("click title Nome (first ordering)", "title_nome", false);
  line("click title Cidade (first ordering)", "title_cidade", false);
  line("click title Nome again", "title_nome_again", false);
  line("PgDn", "pgdn", false);
  line("Ctrl+End", "ctrl_end", false);
  line("Ctrl+Home", "ctrl_home", false);
  line("scroll bar thumb to the middle", "thumb_middle", false);
  line("repaint alone", "repaint", false);
  line("post one edited row (navigator Post)", "post", false);
  line("delete one row (from the confirmation's OK)", "delete", false);
  line("close request to data file written (shutdown done)", "close", false);
  line("close request to process ended", "close_exit", false);
  std::printf("| peak memory (VmHWM), MB | %s |", Mb(small.program.Median("hwm_kb")).c_str());
  for (const SizeResult& s : sizes) std::printf(" %s |", Mb(s.s.Median("hwm_kb")).c_str());
  std::printf("\n| text bytes of the table, MB | – |");
  for (const SizeResult& s : sizes) std::printf(" %.1f |", static_cast<double>(s.file.textBytes) / 1048576.0);
  std::printf("\n| peak memory / text bytes | – |");
  // VmHWM is in units of 1024 bytes and textBytes in bytes, hence the factor. A peak of 307200 kB
  // over 104857600 bytes of text prints "3.00".
  for (const SizeResult& s : sizes)
    std::printf(" %s |", Ratio(s.s.Median("hwm_kb") * 1024, static_cast<double>(s.file.textBytes)).c_str());
  std::printf("\n| (peak memory − the 4-row program's) / text bytes | – |");
  // Taking off the 4-row program's peak removes the fixed cost of Qt and the program, leaving what
  // grows with the data. With a 300 MB peak, 50 MB of it fixed, and 100 MB of text this prints
  // "2.50".
  for (const SizeResult& s : sizes)
    std::printf(" %s |", Ratio((s.s.Median("hwm_kb") - small.program.Median("hwm_kb")) * 1024,
                               static_cast<double>(s.file.textBytes))
                             .c_str());
  std::printf("\n");
}

void PrintBaselines(const SmallResult& small, const std::vector<SizeResult>& sizes) {
  std::printf("\n### Against the baselines, median ms (ratio: ours / baseline)\n\n");
  std::printf("| | 4 rows | minimal Qt window | ratio |\n|---|---|---|---|\n");
  std::printf("| start to first painted grid | %s | %s | %s |\n", Ms(small.program.Median("start")).c_str(),
              Ms(small.minimal.Median("start")).c_str(),
              Ratio(small.program.Median("start"), small.minimal.Median("start")).c_str());
  std::printf("| peak memory, MB | %s | %s | %s |\n", Mb(small.program.Median("hwm_kb")).c_str(),
              Mb(small.minimal.Median("hwm_kb")).c_str(),
              Ratio(small.program.Median("hwm_kb"), small.minimal.Median("hwm_kb")).c_str());

  std::printf("\n| step | size | ours | SQLite | ratio |\n|---|---|---|---|---|\n");
  // Both arrays run parallel to the prefixes handed to MeasureSqlite; changing the order in one
  // place would compare different searches without any error.
  const char* keys[] = {"key1", "key2", "key3", "empty"};
  const char* titles[] = {"\"j\" / LIKE 'j%' count", "\"jo\" / LIKE 'jo%' count", "\"jos\" / LIKE 'jos%' count",
                          "empty / LIKE '%' count"};
  for (const SizeResult& s : sizes) {
    for (int k = 0; k < 4; ++k) {
      const double ours = s.s.Median(std::string(keys[k]) + "_ms");
      // Row counts of both sides stand beside the times, so a reader can see whether the two
      // searches matched the same clients. Our time includes the grid's repaint, while the SQLite
      // query only counts.
      std::printf("| %s (rows: ours %s, SQLite %s) | %s | %s | %s | %s |\n", titles[k],
                  Count(s.s.Median(std::string(keys[k]) + "_rows")).c_str(), Count(static_cast<double>(s.sqlite.likeCounts[static_cast<size_t>(k)])).c_str(),
                  s.file.label.c_str(), Ms(ours).c_str(), Ms(s.sqlite.likeMs[static_cast<size_t>(k)]).c_str(),
                  Ratio(ours, s.sqlite.likeMs[static_cast<size_t>(k)]).c_str());
    }
    std::printf("| title Nome / ORDER BY Nome | %s | %s | %s | %s |\n", s.file.label.c_str(),
                Ms(s.s.Median("title_nome_ms")).c_str(), Ms(s.sqlite.orderNomeMs).c_str(),
                Ratio(s.s.Median("title_nome_ms"), s.sqlite.orderNomeMs).c_str());
    std::printf("| title Cidade / ORDER BY Cidade | %s | %s | %s | %s |\n", s.file.label.c_str(),
                Ms(s.s.Median("title_cidade_ms")).c_str(), Ms(s.sqlite.orderCidadeMs).c_str(),
                Ratio(s.s.Median("title_cidade_ms"), s.sqlite.orderCidadeMs).c_str());
    std::printf("| start to first paint / pugixml bare parse of the file | %s | %s | %s | %s |\n",
                s.file.label.c_str(), Ms(s.s.Median("start")).c_str(), Ms(s.files.parseMs).c_str(),
                Ratio(s.s.Median("start"), s.files.parseMs).c_str());
    std::printf("| close, file written / write + fsync + rename of the same bytes | %s | %s | %s | %s |\n",
                s.file.label.c_str(), Ms(s.s.Median("close_ms")).c_str(), Ms(s.files.writeSyncMs).c_str(),
                Ratio(s.s.Median("close_ms"), s.files.writeSyncMs).c_str());
  }
}

void PrintGoals(const SmallResult& small, const std::vector<SizeResult>& sizes) {
  const SizeResult* big = nullptr;
  const SizeResult* least = nullptr;
  for (const SizeResult& s : sizes) {
    // Sizes are compared by client count, since --sizes may list them in any order. The pointers
    // lead into `sizes`, which must stay unchanged while they are used.
    if (!big || s.file.clients > big->file.clients) big = &s;
    if (!least || s.file.clients < least->file.clients) least = &s;
  }
  // Offscreen and inside the process these flatter the program: the goals
  // proper are judged by outside_bench, against baselines of the same run.
  std::printf("\n### Goals (offscreen)\n\n");
  std::printf("| goal | measured | met |\n|---|---|---|\n");
  const auto verdict = [](bool met) { return met ? "yes" : "**no**"; };
  // Met means at or below the limit. A NaN value compares false and therefore reads as not met.
  const auto line = [&](const std::string& goal, const std::string& measured, double value, double limit, double) {
    std::printf("| %s | %s | %s |\n", goal.c_str(), measured.c_str(), verdict(value <= limit));
  };
  const double startRatio = small.program.Median("start") / small.minimal.Median("start");
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.2f ×", startRatio);
  line("4 rows: start-up within 1.3 × the minimal Qt window", buf, startRatio, 1.3, 0);
  // `big` is null when --sizes named no size, as with a lone comma; only the start-up goal can
  // then be judged.
  if (!big) return;
  const std::string at = " at " + big->file.label;
  double worstKey = 0;
  for (const char* k : {"key1", "key2", "key3", "back2", "back1", "empty"})
    worstKey = std::max(worstKey, big->s.Median(std::string(k) + "_ms"));
  // Leaves out key1 and nothing else, so the two lines together show whether a slow worst case
  // comes from the first keystroke alone.
  double laterKey = 0;
  for (const char* k : {"key2", "key3", "back2", "back1", "empty"})
    laterKey = std::max(laterKey, big->s.Median(std::string(k) + "_ms"));
  line("each keystroke's re-filter and repaint within 16 ms" + at, "worst " + Ms(worstKey) + " ms", worstKey, 16,
       0);
  line("the same, after the first keystroke of the run" + at, "worst " + Ms(laterKey) + " ms", laterKey, 16,
       0);
  const double start = big->s.Median("start");
  line("start to first paint within 750 ms" + at + " (XML file)",
       Ms(start) + " ms (pugixml alone: " + Ms(big->files.parseMs) + " ms)", start, 750, 0);
  const double title = std::max(big->s.Median("title_nome_ms"), big->s.Median("title_cidade_ms"));
  line("a title click within 300 ms" + at, "worst " + Ms(title) + " ms", title, 300, 0);
  const double change = std::max(big->s.Median("post_ms"), big->s.Median("delete_ms"));
  line("a post or delete within 5 ms" + at, "worst " + Ms(change) + " ms", change, 5, 0);
  const double close = big->s.Median("close_ms");
  line("closing and writing within 750 ms" + at,
       Ms(close) + " ms (the disk alone: " + Ms(big->files.writeSyncMs) + " ms)", close, 750, 0);
  const double peak = big->s.Median("hwm_kb") * 1024 / static_cast<double>(big->file.textBytes);
  std::snprintf(buf, sizeof buf, "%.2f × (%s MB of %.1f MB)", peak, Mb(big->s.Median("hwm_kb")).c_str(),
                static_cast<double>(big->file.textBytes) / 1048576.0);
  line("peak memory within 3 × the text bytes" + at, buf, peak, 3, 0);
  // With a single size, or sizes of equal client count, both pointers name the same result and
  // there is no growth to judge.
  if (least && least != big) {
    for (const auto& [name, title] : {std::pair{"pgdn", "PgDn"}, std::pair{"ctrl_end", "Ctrl+End"},
                                      std::pair{"thumb_middle", "scroll bar thumb"}, std::pair{"repaint", "repaint"}}) {
      const double a = big->s.Median(std::string(name) + "_ms");
      const double b = least->s.Median(std::string(name) + "_ms");
      // Flat: no more than twice the small table's time, or under a millisecond.
      const double limit = std::max(2 * b, 1.0);
      // A step of 3 ms on the small table may take 6 ms on the large one. At 0.2 ms the limit is 1
      // ms rather than 0.4, so timer noise on tiny figures does not fail the goal.
      line(std::string(title) + " does not grow with the table (" + big->file.label + " vs " + least->file.label + ")",
           Ms(a) + " vs " + Ms(b) + " ms", a, limit, 0);
    }
  }
}

// The first of /proc/loadavg's figures: other work on the machine makes
// every time longer, so the table says how busy it was.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// Reads the closing load average itself, so it has to be called after the measurements; main()
// takes the opening one before them and passes it in.
std::string Machine(const std::string& loadBefore) {
  std::ifstream cpu("/proc/cpuinfo");
  std::string line, model;
  int cores = 0;
  while (std::getline(cpu, line)) {
    // rfind with position 0 can match at the start of the line only, which makes it a prefix test.
    // Each logical CPU that has such a line adds one to the count, and the model is taken from the
    // first, past the colon and the space.
    if (line.rfind("model name", 0) == 0) {
      ++cores;
      if (model.empty()) model = line.substr(line.find(':') + 2);
    }
  }
  return "Machine: " + model + ", " + std::to_string(cores) + " logical CPUs; load average " + loadBefore +
         " before the run, " + LoadAverage() + " after. Each figure is the median of fresh processes " +
         "(start-up, close) or of one step per process.";
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  o.bin = OwnFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures `i` by reference and moves it onto the value, so the loop's own step then lands on
    // the next option. An option at the end with no value after it throws.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--sizes") {
      // A given list replaces the default sizes instead of adding to them.
      o.sizes.clear();
      std::stringstream list(value());
      std::string item;
      while (std::getline(list, item, ','))
        if (!item.empty()) o.sizes.push_back(item);
    } else if (a == "--runs") {
      // stoi throws on text that is no number, and main() reports it. Zero or a negative number
      // leaves the choice to RunsFor and to main()'s default of 31 for the small runs.
      o.runs = std::stoi(value());
    } else if (a == "--data") {
      o.data = value();
    } else if (a == "--work") {
      o.work = value();
    } else {
      throw std::runtime_error("usage: program_bench [--sizes 10k,100k,1m] [--runs N] [--data DIR] [--work DIR]");
    }
  }
  return o;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    const bench::Options o = bench::ParseOptions(argc, argv);
    const std::string loadBefore = bench::LoadAverage();
    const bench::SmallResult small = bench::MeasureSmall(o, o.runs > 0 ? o.runs : 31);
    std::vector<bench::SizeResult> sizes;
    // Progress goes to standard error and the tables to standard output, so the Markdown can be
    // redirected to a file. As measuring ends before the tables begin, a run that fails here
    // leaves no half-printed table.
    for (const std::string& label : o.sizes) sizes.push_back(bench::MeasureSize(o, label));
    std::printf("\n## Whole-program benchmark\n\n%s\n\n", bench::Machine(loadBefore).c_str());
    std::printf("Registers: ");
    for (const auto& s : sizes)
      std::printf("%s = %s visible clients, %s stored rows, %s log entries, XML %.1f MB, binary %.1f MB; ",
                  s.file.label.c_str(), bench::Count(static_cast<double>(s.file.visibleRows)).c_str(),
                  bench::Count(static_cast<double>(s.file.storedRows)).c_str(),
                  bench::Count(static_cast<double>(s.file.logEntries)).c_str(),
                  static_cast<double>(s.file.xmlBytes) / 1048576.0, static_cast<double>(s.file.binaryBytes) / 1048576.0);
    std::printf("\n");
    bench::PrintFigures(small, sizes);
    bench::PrintBaselines(small, sizes);
    bench::PrintGoals(small, sizes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "program_bench: %s\n", e.what());
    return 1;
  }
}
