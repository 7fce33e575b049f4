// The fold of a large table's name column that runs on worker threads after
// a load: it runs nicer than the thread that loaded, by adding to that
// thread's nice value; a search that needs it early waits for no worker,
// folding on threads of its own priority whatever the workers have not
// finished, and finds what a finished fold finds; calls that only read
// (ordering, rendering, a filter that ignores case on another column) go on
// while it runs; a fold whose workers fail is finished by the search; a table destroyed
// straight after its load stops the fold before its content goes; and a
// process that ends through exit() while a fold runs stops its workers
// before the static objects go.
//
// The fold's threads are told apart from the caller's by their nice value:
// this program's allocator holds them, or fails them, on request.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "Packet.h"
#include "Table.h"
#include "TableFixture.h"
#include "dsengine.h"

namespace {

enum class Nicer { kAllowed, kHeld, kFailed };

std::atomic<Nicer> nicer_threads{Nicer::kAllowed};
int base_nice = 0;  // the nice value of the thread that loads
std::mutex gate_mutex;
std::condition_variable gate;
bool released = false;
int held = 0, failed = 0, nicest = 0;
// Allocations of a piece's size that nicer threads may still make before
// they are held, so that a fold is held part way.
int let_through = 0;
// A piece's lists of row ends and heads are 4 bytes a row; its names in
// ASCII keep no folded copy, so its texts may take less.
constexpr size_t kLargeAllocation = 32 * 1024;

int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Holds or fails an allocation of a thread nicer than the loading one.
void Screen(size_t size) {
  const Nicer mode = nicer_threads.load();
  if (mode == Nicer::kAllowed) return;
  const int nice = OwnNice();
  if (nice <= base_nice) return;
  std::unique_lock<std::mutex> lock(gate_mutex);
  nicest = std::max(nicest, nice);
  if (mode == Nicer::kHeld && let_through > 0) {
    if (size >= kLargeAllocation) --let_through;
    return;
  }
  if (mode == Nicer::kFailed) {
    ++failed;
    gate.notify_all();
    throw std::bad_alloc();
  }
  ++held;
  gate.notify_all();
  gate.wait(lock, [] { return released; });
}

}  // namespace

// GCC pairs the replaced operators up wrongly once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  Screen(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace ds {
namespace {

using testing::MakeData;
using testing::Outcome;
using testing::Row;

// Not a whole number of the fold's pieces of 16384 rows, so that there is
// always one piece more than workers.
constexpr uint32_t kRows = 150000;

// Names "Ana 0", "Bia 1", ... and cities "Belém", "São Paulo" in turn.
const std::string& LargePacket() {
  static const std::string packet = [] {
    TableData t;
    t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
    const char* const kNames[] = {"\xC3\x81na", "Bia", "Caio"};
    const char* const kCities[] = {"Bel\xC3\xA9m", "S\xC3\xA3o Paulo"};
    for (uint32_t i = 0; i < kRows; ++i) {
      const std::string name = std::string(kNames[i % 3]) + " " + std::to_string(i);
      const std::string city = kCities[i % 2];
      const ds_value v[2] = {{name.data(), name.size(), 0}, {city.data(), city.size(), 0}};
      t.append_row(v, 0);
    }
    std::string out;
    EXPECT_TRUE(RenderPacket(t, DS_FORM_BINARY, out).ok());
    return out;
  }();
  return packet;
}

// The names of the table tests' search, with and without accents and
// capitals, a null and an empty one, in turn.
const TableData& FixtureNames() {
  static const TableData data = [] {
    const Row kNames[] = {{"Jo\xC3\xA3o Silva"}, {"joana"},      {"JO\xC3\x83O"}, {"Maria Jo\xC3\xA3o"},
                          {std::nullopt},        {"Joaquim"},    {""},            {"jo\xC3\xA3o"}};
    std::vector<Row> rows;
    for (uint32_t i = 0; i < kRows; ++i) rows.push_back(kNames[i % 8]);
    return MakeData({"Nome"}, rows);
  }();
  return data;
}

Status Load(Table& t, const std::string& packet = LargePacket()) {
  return t.load(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
}

std::vector<ds_row> ViewRows(const Table& t) {
  std::vector<ds_row> rows(t.view_count());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = t.view_row(i);
  return rows;
}

// Runs `scenario` on a thread whose nice value is `nice`, as a program
// started under `nice` has it.
template <typename Scenario>
void RunAtNice(int nice, Scenario scenario) {
  std::thread([&] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice), 0);
    base_nice = OwnNice();
    scenario();
    nicer_threads = Nicer::kAllowed;
  }).join();
}

TEST(BackgroundFold, RunsNicerThanItsStarterWhileReadingCallsGoOn) {
  RunAtNice(3, [] {
    released = false;
    held = 0;
    nicest = 0;
    nicer_threads = Nicer::kHeld;
    Table t;
    ASSERT_EQ(Outcome(Load(t)), "ok");
    {
      std::unique_lock<std::mutex> lock(gate_mutex);
      gate.wait(lock, [] { return held > 0; });
      EXPECT_EQ(nicest, base_nice + 10);
    }
    // The fold is held: none of these may wait for it.
    EXPECT_EQ(Outcome(t.set_order("Nome")), "ok");
    std::string rendered;
    EXPECT_EQ(Outcome(t.render(rendered)), "ok");
    EXPECT_EQ(rendered, LargePacket());
    EXPECT_EQ(Outcome(t.set_filter("Cidade like 'sao%'", DS_FILTER_CASE_INSENSITIVE)), "ok");
    EXPECT_EQ(t.view_count(), kRows / 2);
    EXPECT_EQ(Outcome(t.set_param("Position", "1")), "ok");
    {
      std::lock_guard<std::mutex> lock(gate_mutex);
      released = true;
    }
    gate.notify_all();
    EXPECT_EQ(Outcome(t.set_filter("Nome like 'ana%'", DS_FILTER_CASE_INSENSITIVE)), "ok");
    EXPECT_EQ(t.view_count(), kRows / 3);
  });
}

TEST(BackgroundFold, ASearchWaitsForNoWorkerAndFindsWhatAFinishedFoldFinds) {
  const char* const kPatterns[] = {"Nome like'joao%'", "Nome like'JO\xC3\x83O%'",   "Nome like'jo%'",
                                   "Nome like'%'",     "Nome like'_%'",             "Nome like'%jo\xC3\xA3o%'",
                                   "Nome like'jo_o%'", "Nome like'jo\xC3\xA3o silva%'", "Nome like'jo\xC3\xA3o'",
                                   "Nome like''"};
  std::string packet;
  ASSERT_TRUE(RenderPacket(FixtureNames(), DS_FORM_BINARY, packet).ok());
  // Workers held at their first piece, part way through one, and after a
  // few pieces done.
  for (const int allowed : {0, 4, 20}) {
    for (const char* pattern : kPatterns) {
      std::vector<ds_row> expected;
      {
        // Folded whole on first use: no background fold for an adopted table.
        Table finished;
        TableData copy = FixtureNames();
        finished.adopt(std::move(copy));
        ASSERT_EQ(Outcome(finished.set_filter(pattern, DS_FILTER_CASE_INSENSITIVE)), "ok");
        expected = ViewRows(finished);
      }
      RunAtNice(2, [&] {
        released = false;
        held = 0;
        let_through = allowed;
        nicer_threads = Nicer::kHeld;
        Table t;
        ASSERT_EQ(Outcome(Load(t, packet)), "ok");
        {
          std::unique_lock<std::mutex> lock(gate_mutex);
          gate.wait(lock, [] { return held > 0; });
        }
        std::string outcome;
        bool searched = false;
        std::thread search([&] {
          outcome = Outcome(t.set_filter(pattern, DS_FILTER_CASE_INSENSITIVE));
          const std::lock_guard<std::mutex> lock(gate_mutex);
          searched = true;
          gate.notify_all();
        });
        // The deadline only ends a search that waits for the held workers.
        bool while_held;
        {
          std::unique_lock<std::mutex> lock(gate_mutex);
          while_held = gate.wait_for(lock, std::chrono::seconds(60), [&] { return searched; });
          released = true;
        }
        gate.notify_all();
        search.join();
        EXPECT_TRUE(while_held) << pattern << " with " << allowed << " allocations let through";
        EXPECT_EQ(outcome, "ok");
        EXPECT_TRUE(ViewRows(t) == expected) << pattern << " with " << allowed << " allocations let through";
      });
    }
  }
}

TEST(BackgroundFold, AFoldWhoseWorkersFailIsFinishedByTheSearch) {
  RunAtNice(1, [] {
    failed = 0;
    nicer_threads = Nicer::kFailed;
    Table t;
    ASSERT_EQ(Outcome(Load(t)), "ok");
    {
      std::unique_lock<std::mutex> lock(gate_mutex);
      gate.wait(lock, [] { return failed > 0; });
    }
    nicer_threads = Nicer::kAllowed;
    EXPECT_EQ(Outcome(t.set_filter("Nome like 'BIA%'", DS_FILTER_CASE_INSENSITIVE)), "ok");
    EXPECT_EQ(t.view_count(), kRows / 3);
  });
}

TEST(BackgroundFold, ATableDestroyedStraightAfterItsLoadStopsTheFold) {
  // Run under the sanitizers, a fold still reading freed content shows.
  for (int i = 0; i < 3; ++i) {
    ds_table* t = ds_create();
    ASSERT_EQ(ds_load(t, LargePacket().data(), LargePacket().size()), DS_OK);
    ds_destroy(t);
  }
}

// The table a program leaves to the process's end, as the window does when
// it still owns the clipboard.
ds_table* left_to_exit = nullptr;

// The fold's workers still running: the threads nicer than this one (a
// sanitizer's own thread is as nice as the one that started it).
size_t RunningWorkers() {
  const int own = OwnNice();
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename().string())));
    if (errno == 0 && nice > own) ++count;
  }
  return count;
}

// Runs after every handler registered later, the engine's among them, and
// before the static objects made earlier are destroyed.
void CheckNoWorkerRuns() {
  if (const size_t workers = RunningWorkers(); workers > 0) {
    std::fprintf(stderr, "%zu of the fold's workers run as the static objects go\n", workers);
    _exit(1);
  }
}

[[noreturn]] void ExitDuringAFold() {
  (void)std::atexit(&CheckNoWorkerRuns);
  left_to_exit = ds_create();
  if (ds_load(left_to_exit, LargePacket().data(), LargePacket().size()) != DS_OK) _exit(3);
  std::exit(0);
}

TEST(BackgroundFold, AProcessThatExitsDuringAFoldStopsItsWorkersFirst) {
  // A process of its own, in which no fold ran before: the engine's exit
  // handler is registered by this load. Under the sanitizers, a worker
  // still running or never joined at the end shows too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  (void)LargePacket();
  EXPECT_EXIT(ExitDuringAFold(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace ds
