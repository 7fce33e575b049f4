// Folding one column of a freshly loaded table on worker threads while the
// caller goes on, so that the first search that ignores case finds the
// folded texts ready (or waits only for the rest of the work). The table
// reads its content meanwhile but changes nothing in it before it has taken
// the result (Table::settle_background).
#pragma once

#include <future>
#include <memory>

#include "FoldedColumn.h"
#include "TableData.h"

namespace ds {

class BackgroundFold {
 public:
  BackgroundFold() = default;
  ~BackgroundFold() { (void)take(); }
  BackgroundFold(const BackgroundFold&) = delete;
  BackgroundFold& operator=(const BackgroundFold&) = delete;

  // Starts folding `column` of `data`. `data` must stay unchanged until
  // take(). REQUIRES: nothing pending. THROWS std::system_error when no
  // thread can be started (nothing is pending then).
  void start(const TableData& data, int column);

  bool pending() const { return result_.valid(); }
  int column() const { return column_; }

  // Waits for the fold and hands it over; null when nothing was pending or
  // the fold failed (out of memory, say): the column is then folded on
  // first use as before.
  std::unique_ptr<FoldedColumn> take() noexcept;

 private:
  std::future<std::unique_ptr<FoldedColumn>> result_;
  int column_ = -1;
};

}  // namespace ds
