/*
 * Looks up a column's field and position through its grid at each call, so neither goes stale when
 * columns move.
 */
#include "Column.h"

#include <algorithm>

#include "ClientDataSet.h"
#include "DBGrid.h"

namespace cadastro {

// Takes the width unclamped and leaves customWidth_ false, unlike SetWidth.
TColumn::TColumn(TDBGrid* grid, std::string fieldName, std::string title, int width)
    : grid_(grid), fieldName_(std::move(fieldName)), title_(std::move(title)), width_(width) {}

TField* TColumn::Field() const {
  TClientDataSet* table = grid_->ActiveDataSet();
  return table ? table->FindField(fieldName_) : nullptr;
}

void TColumn::SetWidth(int width) {
  width_ = std::max(width, TDBGrid::kMinColumnWidth);
  customWidth_ = true;
  grid_->ColumnsResized();
}

int TColumn::Index() const {
  for (int i = 0; i < grid_->ColumnCount(); ++i)
    if (grid_->Column(i) == this) return i;
  // Reached when the grid does not list this column.
  return -1;
}

}  // namespace cadastro
