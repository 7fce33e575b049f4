// The row commands of TClientDataSet and the cursor flags they leave.
//
// The two flags record what the last move found, not where the cursor is:
// landing on the last row with Next leaves end-of-table clear; only a move
// that runs out of rows sets it. Every move first finishes a pending change;
// when that post fails, the move does not happen.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "ClientDataSetImpl.h"
#include "DataSource.h"
#include "FieldText.h"

namespace cadastro {

// ---- Finishing a pending change ----------------------------------------------

void TClientDataSet::UpdateRecord() {
  impl_->CheckActive();
  // Controls hold pending text only after their first change put the table
  // into edit, so in browse there is nothing to take over.
  if (!impl_->Editing()) return;
  impl_->Announce([](TDataSource* s) { s->NotifyUpdateData(); });
}

void TClientDataSet::CheckBrowseMode() {
  impl_->CheckActive();
  if (!impl_->Editing()) return;
  UpdateRecord();
  if (impl_->modified)
    impl_->PostRow();
  else
    impl_->CancelRow();
}

// ---- Moves -------------------------------------------------------------------

void TClientDataSet::First() {
  CheckBrowseMode();
  impl_->MoveToFirst(false);
}

void TClientDataSet::Impl::MoveToFirst(bool rowsChanged) {
  const size_t old = current;
  if (ViewCount() == 0) {
    current = 0;
    bof = eof = true;
  } else {
    current = 0;
    bof = true;
    eof = false;
  }
  if (rowsChanged)
    AnnounceChanged(TRowsChange::Reread);
  else
    AnnounceScrolled(-static_cast<int>(old));
}

void TClientDataSet::Last() {
  CheckBrowseMode();
  Impl& d = *impl_;
  const size_t count = d.ViewCount();
  const size_t old = d.current;
  if (count == 0) {
    d.bof = d.eof = true;
    d.AnnounceScrolled(0);
    return;
  }
  d.current = count - 1;
  d.bof = false;
  d.eof = true;
  d.AnnounceScrolled(static_cast<int>(d.current) - static_cast<int>(old));
}

void TClientDataSet::Prior() { MoveBy(-1); }
void TClientDataSet::Next() { MoveBy(1); }

int TClientDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  Impl& d = *impl_;
  const long long count = static_cast<long long>(d.ViewCount());
  if (count == 0) {
    d.bof = d.eof = true;
    d.AnnounceScrolled(0);
    return 0;
  }
  if (distance == 0) return 0;
  const long long from = static_cast<long long>(d.current);
  const long long target = from + distance;
  if (target < 0) {
    d.current = 0;
    d.bof = true;
    d.eof = false;
  } else if (target >= count) {
    d.current = static_cast<size_t>(count - 1);
    d.bof = false;
    d.eof = true;
  } else {
    d.current = static_cast<size_t>(target);
    d.bof = d.eof = false;
  }
  const int moved = static_cast<int>(static_cast<long long>(d.current) - from);
  d.AnnounceScrolled(moved);
  return moved;
}

void TClientDataSet::SetRecNo(int position) {
  CheckBrowseMode();
  Impl& d = *impl_;
  const size_t count = d.ViewCount();
  if (count == 0) return;
  const size_t target =
      static_cast<size_t>(std::clamp<long long>(position, 1, static_cast<long long>(count)) - 1);
  if (target == d.current) return;
  d.current = target;
  d.bof = d.eof = false;
  d.AnnounceChanged(TRowsChange::Centered);
}

// ---- Starting a change -------------------------------------------------------

namespace {

// Starts a new row of null columns, not marked modified, shown at display
// index `at`; the row current before it is the one Cancel returns to.
void StartNewRow(TClientDataSet::Impl& d, size_t at) {
  if (d.disableInserts) throw d.Error("Inserts are not allowed");
  d.buffer.assign(d.fields.size(), std::nullopt);
  d.modified = false;
  d.changedCells.assign(d.fields.size(), false);
  d.beforeInsert = d.current;
  d.insertIndex = at;
  d.state = TDataSetState::dsInsert;
}

}  // namespace

void TClientDataSet::Insert() {
  CheckBrowseMode();
  Impl& d = *impl_;
  StartNewRow(d, d.ViewCount() == 0 ? 0 : d.current);
  // The flags stay as they are: the new row takes the current row's line.
  d.AnnounceEditing();
  d.AnnounceChanged(TRowsChange::Inserted);
}

void TClientDataSet::Append() {
  CheckBrowseMode();
  Impl& d = *impl_;
  StartNewRow(d, d.ViewCount());
  d.bof = false;
  d.eof = true;
  d.AnnounceEditing();
  d.AnnounceChanged(TRowsChange::Appended);
}

void TClientDataSet::Edit() {
  Impl& d = *impl_;
  d.CheckActive();
  if (d.Editing()) return;
  if (d.ViewCount() == 0) {
    Insert();
    return;
  }
  if (d.disableEdits) throw d.Error("Modifications are not allowed");
  const ds_row row = d.table->ViewRow(d.current);
  std::vector<std::optional<std::string>> values;
  values.reserve(d.fields.size());
  for (size_t i = 0; i < d.fields.size(); ++i)
    values.push_back(d.table->Value(row, static_cast<int>(i)));
  d.buffer = std::move(values);
  d.editRow = row;
  d.modified = false;
  d.changedCells.assign(d.fields.size(), false);
  d.state = TDataSetState::dsEdit;
  d.AnnounceEditing();
}

void TClientDataSet::SetFieldText(int field, const std::string& text) {
  Impl& d = *impl_;
  d.CheckActive();
  d.CheckField(field);
  if (!d.Editing()) throw d.Error("Dataset not in edit or insert mode");
  TField* object = d.fields[static_cast<size_t>(field)];
  d.buffer[static_cast<size_t>(field)] = ClipFieldText(text, object->Size());
  // Marked even when the text is unchanged: the row is posted, not cancelled.
  d.modified = true;
  d.changedCells[static_cast<size_t>(field)] = true;
  d.AnnounceRecord(object);
}

// ---- Ending a change ---------------------------------------------------------

void TClientDataSet::Post() {
  Impl& d = *impl_;
  d.CheckActive();
  if (!d.Editing()) throw d.Error("Dataset not in edit or insert mode");
  UpdateRecord();
  d.PostRow();
}

void TClientDataSet::Impl::PostRow() {
  // Nothing changes here before the engine has accepted the row, so a
  // rejected post leaves the row in edit or insert with its values.
  // The store takes the change first: one that sends it on takes it into
  // the table (with other desks' changes made meanwhile) only once sent.
  ds_row stored;
  size_t place;
  try {
    if (state == TDataSetState::dsInsert) {
      stored = store->Insert(*table, buffer);
      place = insertIndex;
    } else {
      stored = store->Modify(*table, editRow, buffer, changedCells);
      place = current;
    }
  } catch (const EChangeRefused& refused) {
    throw Error(refused.what());
  }
  changesWaiting = false;
  state = TDataSetState::dsBrowse;
  buffer.clear();
  modified = false;
  const size_t count = ViewCount();
  if (count > 0) {
    // The stored row stays current; if the filter took it out of the view,
    // the row now at its place, or the last row.
    std::optional<size_t> found = table->ViewFind(stored);
    current = found ? *found : std::min(place, count - 1);
  }
  SetRereadFlags();
  AnnounceEditing();
  AnnounceChanged(TRowsChange::Reread);
}

void TClientDataSet::Cancel() {
  impl_->CheckActive();
  if (impl_->Editing()) impl_->CancelRow();
}

void TClientDataSet::Impl::CancelRow() {
  if (state == TDataSetState::dsInsert) current = beforeInsert;
  state = TDataSetState::dsBrowse;
  buffer.clear();
  modified = false;
  SetRereadFlags();
  AnnounceEditing();
  AnnounceChanged(TRowsChange::Reread);
}

static_assert(std::is_same_v<ds_row, std::uint32_t>, "TChosenRow keeps an engine row");

TClientDataSet::TChosenRow TClientDataSet::ChosenRow() const {
  const Impl& d = *impl_;
  TChosenRow chosen;
  if (!Active()) return chosen;
  if (d.state == TDataSetState::dsInsert) {
    chosen.kind_ = TChosenRow::Kind::NewRow;
  } else if (d.state == TDataSetState::dsEdit) {
    chosen.kind_ = TChosenRow::Kind::Stored;
    chosen.stored_ = d.editRow;
  } else if (const std::optional<ds_row> row = d.CurrentStoredRow()) {
    chosen.kind_ = TChosenRow::Kind::Stored;
    chosen.stored_ = *row;
  }
  return chosen;
}

void TClientDataSet::Delete() { Delete(ChosenRow()); }

void TClientDataSet::Delete(const TChosenRow& chosen) {
  Impl& d = *impl_;
  d.CheckActive();
  if (chosen.kind_ == TChosenRow::Kind::NewRow) {
    if (d.state == TDataSetState::dsInsert) d.CancelRow();
    return;
  }
  if (d.disableDeletes) throw d.Error("Deletes are not allowed");
  if (chosen.kind_ == TChosenRow::Kind::None) throw d.Error("Cannot perform this operation on an empty dataset");
  const ds_row row = chosen.stored_;
  // A row being changed is dropped by its own deletion only; the typed
  // values of another row are never thrown away by this one's.
  if (d.state == TDataSetState::dsInsert || (d.state == TDataSetState::dsEdit && d.editRow != row))
    throw d.Error("Another row is being changed");
  const bool wasEditing = d.state == TDataSetState::dsEdit;
  const std::optional<ds_row> before = d.CurrentStoredRow();
  const size_t known = d.table->LogCount();
  // A store that others change deletes the client's newest version,
  // whatever other desks made of it; nothing when one of them deleted it
  // already.
  bool deletedElsewhere = false;
  try {
    deletedElsewhere = !d.store->Delete(*d.table, row);
  } catch (const EChangeRefused& refused) {
    throw d.Error(refused.what());
  }
  d.changesWaiting = false;
  d.state = TDataSetState::dsBrowse;
  d.buffer.clear();
  d.modified = false;
  d.KeepCursorOn(before, known);
  d.SetRereadFlags();
  if (wasEditing) d.AnnounceEditing();
  d.AnnounceChanged(TRowsChange::Reread);
  if (deletedElsewhere) throw d.Error("This client was deleted at another desk meanwhile; nothing was deleted");
}

void TClientDataSet::Refresh() {
  CheckBrowseMode();
  Impl& d = *impl_;
  // The store is read again: what other desks changed since.
  d.changesWaiting = false;
  if (d.CatchUpWithStore()) {
    d.AnnounceChanged(TRowsChange::Reread);
    return;
  }
  // The table has no provider to re-read from; the rows it holds are shown
  // again and the attempt fails.
  d.SetRereadFlags();
  d.AnnounceChanged(TRowsChange::Reread);
  if (d.table->ChangeCount() > 0) throw d.Error("Must apply updates before refreshing data");
  throw d.Error("Missing data provider or data packet");
}

}  // namespace cadastro
