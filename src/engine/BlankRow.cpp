// Blanking a stored row: how a client's texts are erased for good without
// taking the row out. Rows are known by their index and the change log names
// them, so an erased version keeps its place, its status and its log entries,
// and only its cells become null. Only a hidden row is blanked: the view, the
// filter and the ordering never look at one, so nothing derived from the
// texts needs to change.
#include "CallGuard.h"
#include "Handle.h"
#include "Table.h"

namespace ds {

void TableData::blank_row(ds_row row) {
  Chunk& k = chunk_of(row);
  const size_t first = cell_in(k, row, 0);
  for (size_t c = 0; c < columns.size(); ++c) k.cells.blank(first + c);
}

Status Table::blank(ds_row row) {
  if (row >= data().row_count()) return Status(DS_EROW, "Row " + std::to_string(row) + " does not exist");
  if (data().visible(row))
    return Status(DS_EROW, "Row " + std::to_string(row) + " cannot be blanked: it is visible; delete it first");
  writable().blank_row(row);
  changed_ = true;
  return Status::Ok();
}

}  // namespace ds

extern "C" int ds_blank_row(ds_table* t, ds_row row) {
  return ds::Guarded(t, "blanking a row", [&] { return t->impl.blank(row); });
}
