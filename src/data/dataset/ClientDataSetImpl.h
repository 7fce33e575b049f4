// The inside of TClientDataSet, shared by its source files: the settings, the
// engine table while open, the cursor with its two flags, and the edit buffer
// of the row being changed.
//
// The cursor is a position in the engine's view. Rows shown by the controls
// are the view, plus the new row while in insert: it sits at `insertIndex`,
// and the view rows from there on show one line further down.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "EngineTable.h"
#include "Exceptions.h"
#include "Field.h"
#include "FileSystem.h"
#include "RegisterStore.h"

namespace cadastro {

struct TClientDataSet::Impl {
  explicit Impl(TClientDataSet& self) : self(self) {}

  TClientDataSet& self;

  // ---- Settings ----
  std::string fileName;
  TFieldDefs fieldDefs;
  std::vector<uint8_t> data;  // the initial data packet
  bool activeRequested = false;
  std::string filter;
  TFilterOptions filterOptions = 0;
  bool filtered = false;
  std::string indexFieldNames;
  FileSystem* fs = nullptr;

  // ---- The open table ----
  TDataSetState state = TDataSetState::dsInactive;
  std::unique_ptr<EngineTable> table;
  bool opened = false;             // the data was accepted and opening finished
  std::vector<uint8_t> handedOver; // the initial packet loaded, kept until opening finishes
  // Where the register is kept (OpenRegisterStore at opening): it loads the
  // table and takes every post and deletion.
  std::unique_ptr<RegisterStore> store;
  bool changesWaiting = false;     // told of other desks' changes while editing
  std::vector<std::unique_ptr<TField>> fieldObjects;
  std::vector<TField*> fields;
  bool disableEdits = false;
  bool disableInserts = false;
  bool disableDeletes = false;

  // ---- Cursor ----
  size_t current = 0;  // view position of the current row (view not empty)
  bool bof = true;
  bool eof = true;

  // ---- The row being changed (edit or insert) ----
  std::vector<std::optional<std::string>> buffer;
  bool modified = false;
  std::vector<bool> changedCells;  // the cells set since the change began
  ds_row editRow = 0;       // edit: the stored row being changed
  size_t insertIndex = 0;   // insert: display index of the new row
  size_t beforeInsert = 0;  // insert: the current row to return to on cancel

  std::vector<TDataSource*> sources;

  // ---- Helpers (ClientDataSet.cpp) ----
  FileSystem& Files() const { return fs ? *fs : FileSystem::Posix(); }
  // "ClientDataSet1: <message>".
  EDatabaseError Error(const std::string& message) const;
  bool Editing() const {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
  }
  // THROWS "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  void CheckField(int field) const;
  size_t ViewCount() const { return table->ViewCount(); }
  // Flags after the visible rows were re-read around the current row.
  void SetRereadFlags();
  // The stored row at the cursor, before the rows change; nothing when no
  // row is shown.
  std::optional<ds_row> CurrentStoredRow() const;
  // After the engine took the log entries from `known` on: the cursor back
  // on `before`, followed through the versions made of it since; when that
  // row left the view, on the row now at its place (the last one when it
  // was past the end).
  void KeepCursorOn(std::optional<ds_row> before, size_t known);

  void OpenSteps();
  // The rows from the store, else the initial packet.
  void OpenFromData();
  // What every opening does once the table holds its rows.
  void FinishOpening();
  void CloseSteps();

  // ---- Others' changes (ClientDataSetStore.cpp) ----
  // Takes in other desks' changes, keeping the current client; false when
  // the store has nothing to read again.
  bool CatchUpWithStore();
  // The filter and the order set on the table again.
  void SetUpView();
  void RebuildFields();
  // Orders the view (names checked against the fields first).
  void ApplyOrder(const std::string& names);

  // ---- Row commands (ClientDataSetRows.cpp) ----
  void PostRow();
  void CancelRow();
  // Moves to the first row; announces a re-read when `rowsChanged`, a
  // scroll otherwise.
  void MoveToFirst(bool rowsChanged);

  // ---- Announcements to the data sources ----
  template <class Call>
  void Announce(Call call) {
    std::vector<TDataSource*> list = sources;
    for (TDataSource* source : list) call(source);
  }
  void AnnounceActive();
  void AnnounceEditing();
  void AnnounceChanged(TRowsChange change);
  void AnnounceScrolled(int distance);
  void AnnounceRecord(TField* field);
};

}  // namespace cadastro
