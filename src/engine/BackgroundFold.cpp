// The workers run at a lower priority than the thread that started them, so
// a program with few CPUs paints its window first and folds in what is
// left. Pieces are small, so that a worker that has little CPU time holds
// up the one who takes the result for no more than one piece.
#include "BackgroundFold.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "Parallel.h"
#include "StartThreads.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ds {
namespace {

// How much nicer than its starter the fold runs.
constexpr int kFoldNiceness = 10;
// Rows in one piece: a few hundred microseconds of folding.
constexpr size_t kRowsPerPiece = 16384;

// Lowers the calling thread's priority below the one it was started with
// (a new thread has its starter's nice value), which may already be nice;
// the threads it starts inherit the result.
void YieldToTheCaller() {
#if defined(__linux__)
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (nice == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, self, std::min(19, nice + kFoldNiceness));
#endif
}

// The folds whose workers run, for the exit handler. Made before the
// handler is registered, so that it is destroyed after the handler ran.
struct RunningFolds {
  std::mutex mutex;
  std::vector<BackgroundFold*> folds;
};

RunningFolds& Running() {
  static RunningFolds running;
  return running;
}

}  // namespace

struct BackgroundFold::Work {
  Work(const TableData& data, int column, size_t pieces)
      : folded(std::make_unique<FoldedColumn>(column)), bulk(*folded, data, pieces), piece_count(bulk.pieces()) {}

  // Folds pieces nobody has begun until none is left; the thread that folds
  // the last one joins them all.
  void run() noexcept {
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t piece = next.fetch_add(1, std::memory_order_relaxed);
      if (piece >= piece_count) return;
      try {
        bulk.fold(piece);
      } catch (...) {
        stop.store(true);
        return;
      }
      // Each piece's folder releases its piece here, and the last one
      // acquires them all.
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 < piece_count) continue;
      if (stop.load()) return;  // cancelled: nobody takes the result
      try {
        bulk.finish();
        finished = true;
      } catch (...) {
        stop.store(true);
      }
    }
  }

  std::unique_ptr<FoldedColumn> folded;
  FoldedColumn::Bulk bulk;
  const size_t piece_count;
  std::atomic<size_t> next{0};    // the first piece nobody has begun
  std::atomic<size_t> done{0};    // pieces folded
  std::atomic<bool> stop{false};  // a piece failed, or the fold was cancelled
  // Set by the thread that joined the pieces; read once every thread ended.
  bool finished = false;
};

BackgroundFold::BackgroundFold() = default;
BackgroundFold::~BackgroundFold() { cancel(); }

void BackgroundFold::start(const TableData& data, int column) {
  const size_t rows = data.row_count();
  auto work = std::make_unique<Work>(data, column, (rows + kRowsPerPiece - 1) / kRowsPerPiece);
  const size_t threads = std::max<size_t>(1, PieceCount(rows, kRowsPerPiece));
  RunningFolds& running = Running();
  static std::once_flag handler;
  std::call_once(handler, [] { (void)std::atexit(&BackgroundFold::CancelAllAtExit); });
  Work* const shared = work.get();
  {
    const std::lock_guard<std::mutex> lock(running.mutex);
    running.folds.push_back(this);  // may throw: nothing is pending yet
    work_ = std::move(work);
    column_ = column;
    watched_ = true;
  }
  // Fewer workers than wanted still make a fold.
  if (cpus::StartThreads(workers_, threads, [shared](size_t) {
        YieldToTheCaller();
        shared->run();
      }) > 0)
    return;
  join_workers();
  work_.reset();
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "no thread for the background fold");
}

void BackgroundFold::join_workers() noexcept {
  if (watched_) {
    RunningFolds& running = Running();
    const std::lock_guard<std::mutex> lock(running.mutex);
    running.folds.erase(std::remove(running.folds.begin(), running.folds.end(), this), running.folds.end());
    watched_ = false;
  }
  join_threads();
}

void BackgroundFold::CancelAllAtExit() noexcept {
  RunningFolds& running = Running();
  std::vector<BackgroundFold*> folds;
  {
    const std::lock_guard<std::mutex> lock(running.mutex);
    folds.swap(running.folds);
  }
  // The tables stay as they are, left to the process's end; only their
  // workers end, after the piece each is folding.
  for (BackgroundFold* fold : folds) {
    fold->watched_ = false;
    fold->work_->stop.store(true);
  }
  for (BackgroundFold* fold : folds) fold->join_threads();
}

void BackgroundFold::join_threads() noexcept {
  for (std::thread& t : workers_) {
    try {
      if (t.joinable()) t.join();
    } catch (const std::system_error&) {
      // Only a thread that is not joinable fails to join.
    }
  }
  workers_.clear();
}

std::unique_ptr<FoldedColumn> BackgroundFold::take() noexcept {
  if (!work_) return nullptr;
  Work& work = *work_;
  const size_t begun = std::min(work.next.load(std::memory_order_relaxed), work.piece_count);
  if (begun < work.piece_count) {
    // The pieces nobody has begun are shared out afresh among this thread
    // and as many more as their rows are worth, at this thread's priority,
    // on as many CPUs as help: the user waits for them.
    const size_t helpers = UrgentPieceCount((work.piece_count - begun) * kRowsPerPiece, kRowsPerPiece);
    try {
      RunPieces(helpers, helpers, [&work](size_t, size_t, size_t) { work.run(); });
    } catch (...) {
      work.run();  // no room to share them out: this thread folds them
    }
  }
  join_workers();
  std::unique_ptr<FoldedColumn> result;
  if (work.finished) result = std::move(work.folded);
  work_.reset();
  return result;
}

void BackgroundFold::cancel() noexcept {
  if (!work_) return;
  work_->stop.store(true);
  join_workers();
  work_.reset();
}

}  // namespace ds
