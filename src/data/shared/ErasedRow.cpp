/*
 * Judges a row by its status bits first and its cells after, stopping at the first cell that holds
 * a value or cannot be read.
 */
#include "ErasedRow.h"

namespace cadastro {

bool IsErasedRow(const EngineApi& api, const ds_table* table, ds_row row) {
  unsigned status = 0;
  if (api.ds_row_status(table, row, &status) != DS_OK) return false;
  if (!(status & (DS_ROW_DELETED | DS_ROW_REPLACED))) return false;
  const int columns = api.ds_column_count(table);
  for (int c = 0; c < columns; ++c) {
    ds_value value{};
    if (api.ds_get_value(table, row, c, &value) != DS_OK || !value.is_null) return false;
  }
  return true;
}

}  // namespace cadastro
