// The order of the view: by the sort keys of the ordering's columns, each
// ascending, and between rows whose keys are all equal by their place in the
// stored order, so equal values keep the order the table holds them in.
// Without ordering columns it is the stored order alone.
//
// A row's place is its index among the stored rows, except that the new
// version of a modified row inherits the place of the version it replaces:
// without an ordering, a changed row stays where it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SortKeyColumn.h"
#include "Status.h"
#include "TableData.h"

namespace ds {

class RowOrder {
 public:
  RowOrder() = default;
  // `keys`: the sort-key columns, most significant first, each covering
  // every row. `places`: every row's place. Both must outlive the order.
  RowOrder(std::vector<const SortKeyColumn*> keys, const std::vector<uint32_t>* places)
      : keys_(std::move(keys)), places_(places) {}

  bool less(ds_row a, ds_row b) const {
    for (const SortKeyColumn* k : keys_) {
      const int c = k->compare(a, b);
      if (c != 0) return c < 0;
    }
    const uint32_t pa = (*places_)[a], pb = (*places_)[b];
    if (pa != pb) return pa < pb;
    return a < b;
  }

  bool by_stored_order() const { return keys_.empty(); }

  // Puts `rows` into this order. `place_bound` exceeds every row's place.
  void sort(std::vector<ds_row>& rows, uint32_t place_bound) const;

 private:
  std::vector<const SortKeyColumn*> keys_;
  const std::vector<uint32_t>* places_ = nullptr;
};

// Reads a ";"-separated list of field names (blanks around a name ignored,
// empty items skipped) into column indexes. Fails with DS_ENOFIELD, the
// message naming the field, when one does not exist.
Status ReadOrderFields(std::string_view names, const std::vector<Column>& columns, std::vector<int>& out);

}  // namespace ds
