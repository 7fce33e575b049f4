// Folding one column of a freshly loaded table on worker threads while the
// caller goes on, so that the first search that ignores case finds the
// folded texts ready, or only what is left of the work. The table reads its
// content meanwhile but changes nothing in it before it has taken the
// result (Table::settle_background).
//
// The rows are cut into small pieces that the workers take one after the
// other. The workers run at a lower priority than the thread that started
// them, so that the window is painted first, and a busy machine may leave
// them without a CPU for a while. Whoever takes the result therefore waits
// for no worker: on threads of its own priority it takes the pieces no
// worker has begun and then folds again every piece a worker has begun but
// not yet finished, keeping whichever fold of a piece ends first. A search
// typed early costs only its share of what is left, whatever the workers
// have done. Workers still folding a piece taken over that way are joined
// later, before the table changes (cancel()).
//
// A process that ends through exit() while a fold runs (a table left to the
// process's end) stops every fold's workers before static destruction: an
// exit handler, registered when the first fold starts and so run before the
// destructors of everything made until then, cancels them and joins their
// threads. It runs on the thread that called exit(), with no other thread
// using a table meanwhile.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FoldedColumn.h"
#include "TableData.h"

namespace ds {

class BackgroundFold {
 public:
  BackgroundFold();
  ~BackgroundFold();
  BackgroundFold(const BackgroundFold&) = delete;
  BackgroundFold& operator=(const BackgroundFold&) = delete;

  // Starts folding `column` of `data`, after joining the workers of an
  // earlier fold. `data` must stay unchanged until cancel(), take() not
  // being enough: workers may still read it. REQUIRES: nothing pending. THROWS std::system_error
  // when no thread can be started (nothing is pending then).
  void start(const TableData& data, int column);

  // A fold started and not yet handed over.
  bool pending() const { return work_ != nullptr && !handed_over_; }
  int column() const { return column_; }

  // Finishes the fold on the calling thread and threads of its priority,
  // without waiting for a worker, and hands it over; null when nothing was
  // pending or the fold failed (out of memory, say): the column is then
  // folded on first use as before. Workers may still read the table
  // afterwards, until cancel().
  std::unique_ptr<FoldedColumn> take() noexcept;
  // Stops the fold, drops what it made and joins its workers, each after
  // the piece it is folding; after it nothing reads the table.
  void cancel() noexcept;

 private:
  struct Work;
  // Ends every worker; afterwards only the calling thread touches work_.
  void join_workers() noexcept;
  // Joins the workers' threads.
  void join_threads() noexcept;
  // The exit handler: cancels every fold whose workers are running.
  static void CancelAllAtExit() noexcept;

  std::unique_ptr<Work> work_;
  std::vector<std::thread> workers_;
  int column_ = -1;
  bool handed_over_ = false;  // take() ran; workers may still end their piece
  bool watched_ = false;      // in the exit handler's list of running folds
};

}  // namespace ds
