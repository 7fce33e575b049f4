// The same work done by SQLite in memory over the same rows: the visible
// clients of a register copied into a table of three text columns, then the
// name search (a LIKE prefix count) and the orderings (ORDER BY, every row
// stepped through) timed as medians.
#pragma once

#include <string>
#include <vector>

#include "dsengine.h"

namespace bench {

struct SqliteFigures {
  std::vector<double> likeMs;     // per prefix asked for
  std::vector<long> likeCounts;   // rows counted per prefix
  double orderNomeMs = 0;
  double orderCidadeMs = 0;
};

// THROWS std::runtime_error when SQLite fails.
SqliteFigures MeasureSqlite(const ds_table* t, const std::vector<std::string>& prefixes, int runs);

}  // namespace bench
