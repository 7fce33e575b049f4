/*
 * Turns each notification into one direct call on the grid, with nothing filtered, cached or
 * queued, so the grid must stay alive while notifications can arrive.
 */
#include "GridDataLink.h"

#include "DBGrid.h"

namespace cadastro {

void GridDataLink::ActiveChanged() { grid_->LinkActiveChanged(); }
void GridDataLink::DataSetChanged(TRowsChange change) { grid_->LinkDataSetChanged(change); }
void GridDataLink::DataSetScrolled(int distance) { grid_->LinkDataSetScrolled(distance); }
void GridDataLink::RecordChanged(TField* field) { grid_->LinkRecordChanged(field); }
void GridDataLink::EditingChanged() { grid_->LinkEditingChanged(); }
void GridDataLink::UpdateData() { grid_->WritePendingText(); }

}  // namespace cadastro
