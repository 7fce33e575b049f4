// The workers run at a lower priority than the thread that started them, so
// a program with few CPUs paints its window first and folds in what is
// left. Pieces are small, so that a worker that has little CPU time holds
// up the one who takes the result for no more than one piece.
#include "BackgroundFold.h"

#include <algorithm>
#include <condition_variable>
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
  using Piece = FoldedColumn::Bulk::Piece;

  Work(const TableData& data, int column, size_t pieces)
      : folded(std::make_unique<FoldedColumn>(column)),
        bulk(*folded, data, pieces),
        piece_count(bulk.pieces()),
        made(piece_count) {
    for (std::atomic<Piece*>& m : made) m.store(nullptr, std::memory_order_relaxed);
  }
  ~Work() {
    for (std::atomic<Piece*>& m : made) delete m.load(std::memory_order_relaxed);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  // A worker: folds pieces nobody has begun until none is left or the fold
  // is stopped. A piece it fails to fold (out of memory) is left to the
  // taker. The worker that offers the last piece finishes the fold.
  void run() noexcept {
    try {
      fold_fresh_pieces(true);
    } catch (...) {
      // The taker folds what is missing.
    }
  }
  void fold_fresh_pieces(bool by_worker) {
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t piece = next.fetch_add(1, std::memory_order_relaxed);
      if (piece >= piece_count) return;
      fold_and_offer(piece, by_worker);
    }
  }
  // The taker, after the fresh pieces: every piece without a result yet is
  // folded again, whether or not a worker is at it.
  void fold_missing_pieces() {
    for (size_t piece; (piece = revisit.fetch_add(1, std::memory_order_relaxed)) < piece_count;)
      if (!made[piece].load(std::memory_order_acquire)) fold_and_offer(piece, false);
  }
  // Folds `piece` and offers the result: the first one offered is kept.
  void fold_and_offer(size_t piece, bool by_worker) {
    auto result = std::make_unique<Piece>();
    bulk.fold_into(piece, *result);
    Piece* none = nullptr;
    if (!made[piece].compare_exchange_strong(none, result.get(), std::memory_order_acq_rel)) return;
    (void)result.release();
    if (offered.fetch_add(1, std::memory_order_acq_rel) + 1 < piece_count) return;
    // The last piece: a worker joins the pieces into the column at once, in
    // the background, unless a search has begun to take the fold: then the
    // search joins them itself, never waiting for a worker that the machine
    // may leave without a CPU.
    if (by_worker && !taken.load() && !cancelled.load() && claim_finish()) finish();
  }
  // Whether the caller is the one to join the pieces into the column.
  bool claim_finish() {
    bool none = false;
    return finishing.compare_exchange_strong(none, true, std::memory_order_acq_rel);
  }
  // Joins the pieces into the column, once. REQUIRES: every piece offered.
  void finish() noexcept {
    bool ok = true;
    try {
      for (size_t piece = 0; piece < piece_count; ++piece)
        bulk.place(piece, std::move(*made[piece].load(std::memory_order_acquire)));
      bulk.finish();
    } catch (...) {
      ok = false;  // out of memory: the column is folded on first use
    }
    const std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    failed = !ok;
    joined.notify_all();
  }
  // Whether the pieces are in the column, joined here, or by the worker that
  // offered the last piece before the fold was taken. REQUIRES: every piece
  // has a result; the taker's helpers have ended.
  bool wait_for_finish() {
    if (claim_finish()) finish();
    std::unique_lock<std::mutex> lock(mutex);
    joined.wait(lock, [this] { return finished; });
    return !failed;
  }

  std::unique_ptr<FoldedColumn> folded;
  FoldedColumn::Bulk bulk;
  const size_t piece_count;
  std::vector<std::atomic<Piece*>> made;  // each piece's kept result, once there is one
  std::atomic<size_t> next{0};            // the first piece nobody has begun
  std::atomic<size_t> revisit{0};         // the taker's next piece to look at again
  std::atomic<size_t> offered{0};         // pieces with a result
  std::atomic<bool> taken{false};      // a search takes the fold: it joins the pieces
  std::atomic<bool> finishing{false};  // someone joins the pieces (finish), once
  std::atomic<bool> stop{false};          // the fold was cancelled or handed over
  std::atomic<bool> cancelled{false};     // nobody takes the result
  std::mutex mutex;
  std::condition_variable joined;  // the pieces are in the column, or failed to be
  bool finished = false, failed = false;  // guarded by mutex
};

BackgroundFold::BackgroundFold() = default;
BackgroundFold::~BackgroundFold() { cancel(); }

void BackgroundFold::start(const TableData& data, int column) {
  cancel();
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
    fold->work_->cancelled.store(true);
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
  if (!pending()) return nullptr;
  Work& work = *work_;
  handed_over_ = true;
  work.taken.store(true);
  std::unique_ptr<FoldedColumn> result;
  try {
    // The pieces without a result are shared out among this thread and as
    // many more as their rows are worth, at this thread's priority, on as
    // many CPUs as help: the user waits for them.
    if (const size_t missing = work.piece_count - work.offered.load(std::memory_order_acquire); missing > 0) {
      const size_t helpers = UrgentPieceCount(missing * kRowsPerPiece, kRowsPerPiece);
      RunPieces(helpers, helpers, [&work](size_t, size_t, size_t) {
        work.fold_fresh_pieces(false);
        work.fold_missing_pieces();
      });
    }
    work.stop.store(true);  // workers end after the piece they are at
    // Joined by whoever offered the last piece: here, or by a worker, most
    // likely long before.
    if (work.wait_for_finish()) result = std::move(work.folded);
  } catch (...) {
    work.stop.store(true);  // out of memory: the column is folded on first use
  }
  return result;
}

void BackgroundFold::cancel() noexcept {
  if (!work_) return;
  work_->cancelled.store(true);
  work_->stop.store(true);
  join_workers();
  work_.reset();
  handed_over_ = false;
}

}  // namespace ds
