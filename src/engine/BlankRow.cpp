// Blanking a stored row: how a client's texts are erased for good without
// taking the row out. Rows are known by their index and the change log names
// them, so an erased version keeps its place, its status and its log entries,
// and only its cells become null. Only a hidden row is blanked: the view, the
// filter and the ordering never look at one, so nothing derived from the
// texts needs to change; the folded names, copies of the texts in all but
// case and accents, are overwritten all the same, and the row leaves the
// ordering's values.
#include "CallGuard.h"
#include "Handle.h"
#include "Table.h"

namespace ds {

void TableData::blank_row(ds_row row) {
  const RowChunks::Place at = index_.place_of(row);
  const size_t first = cell_in(at, 0);
  for (size_t c = 0; c < columns.size(); ++c) chunks_[at.chunk].blank(first + c);
}

Status Table::blank(ds_row row) {
  if (row >= data().row_count()) return Status::BadRow("Row " + std::to_string(row) + " does not exist");
  if (data().visible(row))
    return Status::BadRow("Row " + std::to_string(row) + " cannot be blanked: it is visible; delete it first");
  writable().blank_row(row);
  for (const auto& f : folded_)
    if (row < f->covered()) f->blank(row);
  for (const auto& k : sort_keys_) k->blank(row);
  changed_ = true;
  return Status::Ok();
}

}  // namespace ds

extern "C" int ds_blank_row(ds_table* t, ds_row row) {
  return ds::Guarded(t, "blanking a row", [&] { return t->impl.blank(row); });
}
