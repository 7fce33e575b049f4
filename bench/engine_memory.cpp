// The engine alone on a register file, without the window: the memory it
// holds (VmRSS) and its peak (VmHWM) after the load, after the first search
// that ignores case (which takes the folded names), after the first ordering
// by a column (its ranks), and after rows posted into that ordered view;
// with the time of the ordering, of an ordering again, and of a post. The
// outside benchmark gives the figures that count; this one says which part
// of the engine holds what.
//
//   engine_memory FILE [COLUMN] [POSTS]     defaults: Nome, 100
//
// The file's bytes are read into memory, loaded, and freed, so that what is
// left is the engine's.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dsengine.h"

namespace {

double StatusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atof(line.c_str() + n + 1) / 1024.0;
  return 0;
}

// Read after a pause: the engine gives freed memory back on a thread of its
// own after its first fold and its first ordering.
void Report(const char* when) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::printf("| %s | %.1f | %.1f |\n", when, StatusMiB("VmRSS"), StatusMiB("VmHWM"));
}

double MillisecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void Check(ds_table* t, int code, const char* what) {
  if (code == DS_OK) return;
  std::fprintf(stderr, "engine_memory: %s: %s\n", what, ds_error_text(t, code));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_memory FILE [COLUMN] [POSTS]\n");
    return 2;
  }
  const std::string column = argc > 2 ? argv[2] : "Nome";
  const int posts = argc > 3 ? std::atoi(argv[3]) : 100;
  ds_table* t = ds_create();
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      std::fprintf(stderr, "engine_memory: cannot read %s\n", argv[1]);
      return 1;
    }
    Check(t, ds_load(t, bytes.data(), bytes.size()), "load");
  }
  std::printf("| step | held, MiB | peak, MiB |\n|---|---|---|\n");
  Report("after the load");
  const std::string search = column + " like 'j%'";
  Check(t, ds_set_filter(t, search.c_str(), DS_FILTER_CASE_INSENSITIVE), "filter");
  Check(t, ds_set_filter(t, nullptr, 0), "filter off");
  Report("after the first search ignoring case");
  auto start = std::chrono::steady_clock::now();
  Check(t, ds_set_order(t, column.c_str()), "order");
  const double first_order = MillisecondsSince(start);
  Report("after the first ordering");

  std::vector<ds_value> values(static_cast<size_t>(ds_column_count(t)));
  std::vector<std::string> texts(values.size());
  std::vector<double> post_ms;
  for (int i = 0; i < posts; ++i) {
    for (size_t c = 0; c < values.size(); ++c) {
      texts[c] = "Z\xC3\xA9lia Nova " + std::to_string(i * 7919 % 1000);
      values[c] = ds_value{texts[c].data(), texts[c].size(), 0};
    }
    ds_row row = 0;
    start = std::chrono::steady_clock::now();
    Check(t, ds_insert(t, values.data(), static_cast<int>(values.size()), &row), "insert");
    post_ms.push_back(MillisecondsSince(start));
  }
  Report("after the posts");
  Check(t, ds_set_order(t, ""), "order off");
  start = std::chrono::steady_clock::now();
  Check(t, ds_set_order(t, column.c_str()), "order again");
  const double again = MillisecondsSince(start);
  std::sort(post_ms.begin(), post_ms.end());
  std::printf("\nfirst ordering %.1f ms, ordering again %.1f ms, a post into the ordered view: median %.3f ms\n",
              first_order, again, post_ms.empty() ? 0.0 : post_ms[post_ms.size() / 2]);
  ds_destroy(t);
  return 0;
}
