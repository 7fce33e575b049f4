// Folding one column of a freshly loaded table on worker threads while the
// caller goes on, so that the first search that ignores case finds the
// folded texts ready, or only what is left of the work. The table reads its
// content meanwhile but changes nothing in it before it has taken the
// result (Table::settle_background).
//
// The rows are cut into small pieces that the workers take one after the
// other. The workers run at a lower priority than the thread that started
// them, so that the window is painted first; whoever takes the result takes
// the pieces no worker has begun on, on threads of its own priority, so a
// search typed early waits only for its share of what is left.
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

  // Starts folding `column` of `data`. `data` must stay unchanged until
  // take() or cancel(). REQUIRES: nothing pending. THROWS std::system_error
  // when no thread can be started (nothing is pending then).
  void start(const TableData& data, int column);

  bool pending() const { return work_ != nullptr; }
  int column() const { return column_; }

  // Finishes the fold, helping it on the calling thread and threads of its
  // priority, and hands it over; null when nothing was pending or the fold
  // failed (out of memory, say): the column is then folded on first use as
  // before.
  std::unique_ptr<FoldedColumn> take() noexcept;
  // Stops the fold and drops what it made: workers end after their piece.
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
  bool watched_ = false;  // in the exit handler's list of running folds
};

}  // namespace ds
