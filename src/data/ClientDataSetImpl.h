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
#include "FileStamp.h"
#include "FileSystem.h"
#include "RegisterMerge.h"
#include "ServerOutbox.h"
#include "ServerOutboxSend.h"
#include "ServerRegister.h"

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
  FileStamp fileRead;              // what the data file was when it was read
  RegisterBase base;               // the rows and log entries loaded at opening
  std::vector<std::unique_ptr<TField>> fieldObjects;
  std::vector<TField*> fields;
  bool disableEdits = false;
  bool disableInserts = false;
  bool disableDeletes = false;
  // The register on a server (ChosenRegisterServer at opening), or null for
  // the data file. Posts and deletions go through it at once.
  std::unique_ptr<ServerRegister> server;
  bool serverChangesWaiting = false;  // told of other desks' changes while editing
  // The changes kept while the server cannot be reached (ServerOutbox). Once
  // the table holds a kept change, its rows are no longer the server's
  // alone: `keptFrom` is the number of the server's log entries it holds,
  // `keptRows` the rows kept changes made, by the identity of each.
  std::unique_ptr<ServerOutbox> outbox;
  std::optional<size_t> keptFrom;
  std::map<ds_row, std::string> keptRows;
  bool sendWaiting = false;    // the outbox is to be sent at the next look
  bool toldKeeping = false;    // the user was told of this outage's kept changes
  bool deliberatePost = false; // a post met a newer change: posted again, it replaces it
  std::string serverNotice;    // what the window is to tell the user (TakeServerNotice)
  size_t erasedRowsLookedFor = 0;  // the server's erased versions sought in the desk's copies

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
  // The rows from the data file, else the initial packet.
  void OpenFromData();
  // What every opening does once the table holds its rows.
  void FinishOpening();
  void CloseSteps();

  // ---- The register on a server (ClientDataSetServer.cpp) ----
  // Loads the register from the chosen server into a new engine table.
  void OpenFromServer(const std::string& conninfo);
  // At closing: a change the server never received (a row still being
  // changed, whose post failed) goes into a data file of the user's state
  // folder (mode 0600), and ESavedAside says which and how to send it.
  // `row` is the unsent row's values, `edited` the row it changes (nothing
  // for a new client).
  void KeepUnsentChange(EngineTable& engine, const std::vector<std::optional<std::string>>& row,
                        std::optional<ds_row> edited);
  // Takes in other desks' changes, keeping the current client.
  void CatchUpWithServer();
  // A post (the edit buffer) or the deletion of `row`: sent at once, or
  // kept in the outbox when it holds changes already or the server cannot
  // be reached; the change's row in the table (nothing: the client was
  // deleted at another desk). THROWS EDatabaseError, nothing changed, when
  // the server refused it over a newer change or the client was erased.
  ds_row PostToServer(bool inserting);
  std::optional<ds_row> DeleteOnServer(ds_row row);
  // Keeps `change` (its identity and base made) and makes it in the table.
  ds_row Keep(OutboxChange change, ds_row target);
  // Sends the outbox, then reads the register again if the table held kept
  // changes (true then), else catches up. THROWS as the connection does.
  bool SendKept();
  // Adds what a send of the outbox refused to the notice for the user.
  void Report(const OutboxSendOutcome& sent);
  // Erases in the desk's copies of the register in the state folder the
  // clients erased on the server (StateFolderErasure), telling the user of
  // what it dropped.
  void EraseInDeskCopies();
  // The log position of the server that the table holds.
  size_t ServerLogPosition() const { return keptFrom ? *keptFrom : table->LogCount(); }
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
