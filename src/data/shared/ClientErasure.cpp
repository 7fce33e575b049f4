/*
 * Judges by view and status bits whether a row is current, and deletes such a row before blanking,
 * which takes hidden rows.
 */
#include "ClientErasure.h"

namespace cadastro {

bool IsCurrentVersion(const EngineTable& table, ds_row row) {
  return table.ViewFind(row) || !(table.RowStatus(row) & (DS_ROW_DELETED | DS_ROW_REPLACED));
}

void EraseClientVersions(EngineTable& table, ds_row newest, const std::vector<ds_row>& versions) {
  if (IsCurrentVersion(table, newest)) table.Delete(newest);
  for (ds_row row : versions) table.BlankRow(row);
}

}  // namespace cadastro
