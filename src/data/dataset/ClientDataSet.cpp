// TClientDataSet: settings, opening and closing, fields, the rows as the
// controls see them, and the announcements. The row commands live in
// ClientDataSetRows.cpp, the filter and ordering setters in
// ClientDataSetView.cpp.
#include "ClientDataSet.h"

#include <algorithm>
#include <exception>

#include "ClientDataSetImpl.h"
#include "DataSource.h"
#include "EngineLibrary.h"
#include "FirstError.h"
#include "RegisterStoreChoice.h"
#include "Translate.h"

namespace cadastro {

// ---- Helpers -----------------------------------------------------------------

EDatabaseError TClientDataSet::Impl::Error(const std::string& message) const {
  // A component without a name gets the bare message; otherwise the name is passed along to become
  // the prefix.
  if (self.Name().empty()) return EDatabaseError(message);
  return EDatabaseError::ForComponent(self.Name(), message);
}

// Operations that dereference the table call this first: while the dataset is closed, table is
// null and ViewCount() would go through a null pointer.
void TClientDataSet::Impl::CheckActive() const {
  if (state == TDataSetState::dsInactive)
    throw Error("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::Impl::CheckField(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= fields.size())
    throw Error("Field index out of range");
}

// After a re-read both flags are clear, even with the cursor on the first or last row; an empty
// view sets both. Resetting the position to 0 here matters after KeepCursorOn, which leaves it
// untouched when the view is empty.
void TClientDataSet::Impl::SetRereadFlags() {
  bool empty = ViewCount() == 0;
  bof = empty;
  eof = empty;
  if (empty) current = 0;
}

// Needs an open table, because ViewCount() reads it without a check.
std::optional<ds_row> TClientDataSet::Impl::CurrentStoredRow() const {
  if (ViewCount() == 0) return std::nullopt;
  return table->ViewRow(current);
}

void TClientDataSet::Impl::KeepCursorOn(std::optional<ds_row> before, size_t known) {
  if (before) {
    // One forward pass is enough, since a version can be replaced only by a later log entry. With
    // before = 5, an entry replacing 5 by 9 and a later one replacing 9 by 12 leave before = 12.
    // Entries below known predate the change and are skipped.
    for (size_t i = known; i < table->LogCount(); ++i) {
      const ds_log_entry entry = table->LogEntry(i);
      if (entry.kind == DS_LOG_MODIFY && entry.replaced == *before) before = entry.row;
    }
  }
  const size_t count = ViewCount();
  if (count == 0) return;
  const std::optional<size_t> found = before ? table->ViewFind(*before) : std::nullopt;
  // When the row is gone, the old position now shows the row that followed it. Past the end it is
  // clamped: position 7 in a view of 5 rows becomes 4.
  current = found ? *found : std::min(current, count - 1);
}

void TClientDataSet::Impl::AnnounceActive() {
  Announce([](TDataSource* s) { s->NotifyActiveChanged(); });
}
void TClientDataSet::Impl::AnnounceEditing() {
  Announce([](TDataSource* s) { s->NotifyEditingChanged(); });
}
void TClientDataSet::Impl::AnnounceChanged(TRowsChange change) {
  Announce([change](TDataSource* s) { s->NotifyDataSetChanged(change); });
}
void TClientDataSet::Impl::AnnounceScrolled(int distance) {
  Announce([distance](TDataSource* s) { s->NotifyDataSetScrolled(distance); });
}
void TClientDataSet::Impl::AnnounceRecord(TField* field) {
  Announce([field](TDataSource* s) { s->NotifyRecordChanged(field); });
}

// ---- Construction ------------------------------------------------------------

TClientDataSet::TClientDataSet(TComponent* owner)
    : TComponent(owner), impl_(std::make_unique<Impl>(*this)) {}

TClientDataSet::~TClientDataSet() noexcept(false) {
  FirstError error;
  error.Run([this] { impl_->CloseSteps(); });
  // The data sources forget the table before it goes.
  std::vector<TDataSource*> sources = impl_->sources;
  // The loop runs over a copy of the list, so a source that unregisters itself during the call
  // does not invalidate the iteration.
  for (TDataSource* source : sources) source->SetDataSet(nullptr);
  impl_->sources.clear();
  // Rethrown last, so that a failed closing still lets the sources be detached. Throwing while
  // another exception unwinds the stack would end the program.
  error.RethrowUnlessUnwinding();
}

// ---- Settings ----------------------------------------------------------------

const std::string& TClientDataSet::FileName() const { return impl_->fileName; }
// Read by OpenSteps when it creates the store, so a store that is already open keeps the name it
// was given.
void TClientDataSet::SetFileName(const std::string& name) { impl_->fileName = name; }
TFieldDefs& TClientDataSet::FieldDefs() { return impl_->fieldDefs; }
void TClientDataSet::SetData(std::vector<uint8_t> packet) { impl_->data = std::move(packet); }
void TClientDataSet::SetFileSystem(FileSystem* fs) { impl_->fs = fs; }

std::vector<uint8_t> TClientDataSet::Data() const {
  // Both tests count: the table exists before opening has finished, and until opened is set the
  // initial packet is still the answer.
  if (!impl_->table || !impl_->opened) return impl_->data;
  return impl_->table->Render(DS_FORM_BINARY);
}

void TClientDataSet::SetActive(bool active) {
  if (IsLoading()) {
    // The last request made while loading wins, so a later false withdraws an earlier true.
    impl_->activeRequested = active;
    return;
  }
  if (active)
    Open();
  else
    Close();
}

bool TClientDataSet::Active() const { return impl_->state != TDataSetState::dsInactive; }

void TClientDataSet::Loaded() {
  TComponent::Loaded();
  if (impl_->activeRequested) {
    // Cleared before Open(), so a failed opening is not tried again by another call of Loaded().
    impl_->activeRequested = false;
    Open();
  }
}

// ---- Opening and closing -----------------------------------------------------

void TClientDataSet::Open() {
  if (Active()) return;
  try {
    impl_->OpenSteps();
  } catch (...) {
    // A failed opening runs the closing steps; their own failure (which
    // needs a changed table, so cannot really happen) must not hide the
    // reason the opening failed.
    try {
      impl_->CloseSteps();
    } catch (...) {
    }
    throw;
  }
}

void TClientDataSet::Impl::OpenSteps() {
  store = OpenRegisterStore(RegisterPlace{fileName, fs, true});
  changesWaiting = false;
  OpenFromData();
  FinishOpening();
}

void TClientDataSet::Impl::OpenFromData() {
  // The source of the rows: the register's store, else the initial packet.
  if (store->Load(table, nullptr) == RegisterFound::kLoaded) return;

  // A table that the store's Load already put in place is kept; otherwise an empty one is created
  // here.
  if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
  // A copy, so that data still holds the packet for Data() while closed and for the next opening.
  // If loading fails, CloseSteps hands this copy to the store.
  handedOver = data;
  // The packet takes precedence over the column definitions, which are used only when it is empty.
  if (!handedOver.empty()) {
    table->Load(handedOver);
  } else if (fieldDefs.Count() > 0) {
    // No data at all: an empty table with the defined columns.
    for (const TFieldDef& def : fieldDefs.Items()) table->DefineColumn(def.Name, def.Size, def.Attributes);
  } else {
    throw Error("Missing data provider or data packet");
  }
}

void TClientDataSet::Impl::FinishOpening() {
  store->Opened(*table);
  // Must come before SetUpView, because the ordering checks its names against these fields.
  RebuildFields();
  disableEdits = table->ParamFlag("DISABLE_EDITS");
  disableInserts = table->ParamFlag("DISABLE_INSERTS");
  disableDeletes = table->ParamFlag("DISABLE_DELETES");

  SetUpView();

  current = 0;
  bof = true;
  eof = ViewCount() == 0;

  handedOver.clear();
  handedOver.shrink_to_fit();
  // Set after the steps that load and prepare the table, and before the announcement, so that the
  // controls find an open dataset when they react. If a control throws there, Open() runs
  // CloseSteps on a table that counts as finished.
  opened = true;
  state = TDataSetState::dsBrowse;
  AnnounceActive();
}

void TClientDataSet::Close() { impl_->CloseSteps(); }

void TClientDataSet::Impl::CloseSteps() {
  // Closing an already closed dataset does nothing further: the store is null, so nothing is
  // written, and wasActive is false, so nothing is announced.
  const bool wasActive = state != TDataSetState::dsInactive;
  // The store decides what becomes of the session: a data file is written
  // with the changes the table holds; a store that has every posted change
  // already keeps a row still being changed where its user finds it.
  const std::unique_ptr<RegisterStore> closing = std::move(store);
  changesWaiting = false;
  // Captured before the state and buffer are reset below. A new row has no stored row to name,
  // hence the empty optional for an insert.
  std::optional<UnsentRow> unsent;
  if (Editing() && modified)
    unsent = UnsentRow{buffer, state == TDataSetState::dsEdit ? std::optional<ds_row>(editRow) : std::nullopt};
  // Inactive at once: a row in edit or insert is dropped, never posted.
  state = TDataSetState::dsInactive;
  buffer.clear();
  modified = false;
  // The engine table is released on every way out of here, a failed write
  // included: the run's changes are then lost, the previous file stays.
  std::unique_ptr<EngineTable> engine = std::move(table);
  std::vector<uint8_t> bytes = std::move(handedOver);
  // A moved-from vector has an unspecified content, so it is emptied explicitly.
  handedOver.clear();
  // Tells the store whether the opening had completed or this is the cleanup after a failed one.
  const bool finished = opened;
  opened = false;
  current = 0;
  bof = eof = true;

  FirstError error;
  if (closing) error.Run([&] { closing->Close(engine.get(), finished, bytes, unsent); });
  // The controls let go of the fields before they are destroyed.
  if (wasActive) error.Run([this] { AnnounceActive(); });
  // The plain pointers go before the objects they point to, and the engine table goes after both.
  fields.clear();
  fieldObjects.clear();
  engine.reset();
  error.Rethrow();
}

// Replaces the column definitions with what the table really holds, so after an opening fieldDefs
// describes the loaded data. Pointers to earlier TField objects become invalid. Each field's index
// equals its engine column number, which FindField relies on.
void TClientDataSet::Impl::RebuildFields() {
  fields.clear();
  fieldObjects.clear();
  fieldDefs.Clear();
  const int count = table->ColumnCount();
  for (int i = 0; i < count; ++i) {
    ds_column column = table->Column(i);
    TFieldDef def;
    def.Name = column.name;
    def.DataType = TFieldType::ftString;
    def.Size = column.width;
    def.Attributes = column.attributes;
    fieldDefs.Add(def);
    fieldObjects.push_back(std::make_unique<TStringField>(&self, i, def.Name, def.Size));
    fields.push_back(fieldObjects.back().get());
  }
}

// ---- State and cursor --------------------------------------------------------

TDataSetState TClientDataSet::State() const { return impl_->state; }
bool TClientDataSet::Bof() const { return impl_->bof; }
bool TClientDataSet::Eof() const { return impl_->eof; }
bool TClientDataSet::IsEmpty() const { return DisplayCount() == 0; }

int TClientDataSet::RecordCount() const {
  // Active() is tested first because there is no table to count while closed.
  return Active() ? static_cast<int>(impl_->ViewCount()) : 0;
}

int TClientDataSet::RecNo() const {
  if (!Active() || impl_->state == TDataSetState::dsInsert || impl_->ViewCount() == 0) return -1;
  return static_cast<int>(impl_->current) + 1;
}

bool TClientDataSet::Modified() const { return impl_->modified; }
bool TClientDataSet::CanModify() const { return true; }

int TClientDataSet::ChangeCount() const {
  return Active() ? static_cast<int>(impl_->table->ChangeCount()) : 0;
}

// ---- Rows as the controls show them ------------------------------------------

int TClientDataSet::DisplayCount() const {
  if (!Active()) return 0;
  // The new row is not in the engine's view yet: 5 view rows during an insert display as 6.
  return static_cast<int>(impl_->ViewCount()) + (impl_->state == TDataSetState::dsInsert ? 1 : 0);
}

int TClientDataSet::DisplayIndex() const {
  if (!Active()) return -1;
  if (impl_->state == TDataSetState::dsInsert) return static_cast<int>(impl_->insertIndex);
  return impl_->ViewCount() == 0 ? -1 : static_cast<int>(impl_->current);
}

std::string TClientDataSet::DisplayText(int index, int field) const {
  const Impl& d = *impl_;
  // An index out of range yields empty text instead of an exception, unlike FieldText. A closed
  // dataset has a display count of 0, so it returns here before the table is touched.
  if (index < 0 || index >= DisplayCount() || field < 0 ||
      static_cast<size_t>(field) >= d.fields.size())
    return {};
  size_t position = static_cast<size_t>(index);
  if (d.state == TDataSetState::dsInsert) {
    if (position == d.insertIndex) return d.buffer[static_cast<size_t>(field)].value_or(std::string());
    // Rows below the new one are shown one line further down. With insertIndex 2, display index 3
    // reads view position 2, while index 1 stays 1.
    if (position > d.insertIndex) --position;
  } else if (d.state == TDataSetState::dsEdit && position == d.current) {
    return d.buffer[static_cast<size_t>(field)].value_or(std::string());
  }
  return d.table->Value(d.table->ViewRow(position), field).value_or(std::string());
}

// ---- Fields ------------------------------------------------------------------

const std::vector<TField*>& TClientDataSet::Fields() const { return impl_->fields; }

TField* TClientDataSet::FindField(const std::string& name) const {
  // CloseSteps has already moved the table away when it announces the closing, so a lookup by a
  // control at that moment finds nothing.
  if (!impl_->table || impl_->fields.empty()) return nullptr;
  int index = impl_->table->FindColumn(name);
  if (index < 0 || static_cast<size_t>(index) >= impl_->fields.size()) return nullptr;
  return impl_->fields[static_cast<size_t>(index)];
}

TField* TClientDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (!field) throw impl_->Error("Field '" + name + "' not found");
  return field;
}

std::string TClientDataSet::FieldText(int field) const {
  const Impl& d = *impl_;
  d.CheckActive();
  d.CheckField(field);
  // In edit and insert the value comes from the buffer, so uncommitted changes are visible to the
  // fields. A null reads as empty text; FieldIsNull tells the two apart.
  if (d.Editing()) return d.buffer[static_cast<size_t>(field)].value_or(std::string());
  if (d.ViewCount() == 0) return {};
  return d.table->Value(d.table->ViewRow(d.current), field).value_or(std::string());
}

bool TClientDataSet::FieldIsNull(int field) const {
  const Impl& d = *impl_;
  d.CheckActive();
  d.CheckField(field);
  if (d.Editing()) return !d.buffer[static_cast<size_t>(field)].has_value();
  // With no row to show, each valid field counts as null.
  if (d.ViewCount() == 0) return true;
  return !d.table->Value(d.table->ViewRow(d.current), field).has_value();
}

// ---- Data sources ------------------------------------------------------------

void TClientDataSet::AddDataSource(TDataSource* source) {
  // Adding a source twice has no effect, so it is notified once per announcement.
  for (TDataSource* s : impl_->sources)
    if (s == source) return;
  impl_->sources.push_back(source);
}

void TClientDataSet::RemoveDataSource(TDataSource* source) {
  auto& list = impl_->sources;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == source) {
      // Returning at once is needed because erase invalidates the iterator, and sufficient because
      // AddDataSource keeps entries unique. An unknown source is ignored.
      list.erase(it);
      return;
    }
  }
}

}  // namespace cadastro
