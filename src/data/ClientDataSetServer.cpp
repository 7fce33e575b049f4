// TClientDataSet on a register kept on a server: the opening, the posts and
// deletions (sent at once, or kept in the desk's outbox while the server
// cannot be reached, and sent by themselves when it is back), the changes
// of other desks taken in while browsing, and the change kept in the user's
// state folder when the server cannot be reached at closing.
#include "ClientDataSetImpl.h"
#include "DataFile.h"
#include "EngineLibrary.h"
#include "ServerChoice.h"
#include "ServerDeskSeams.h"
#include "ServerErrors.h"
#include "ServerOutboxSend.h"
#include "StateFolderCopy.h"
#include "StateFolderErasure.h"
#include "Translate.h"

namespace cadastro {

void TClientDataSet::Impl::OpenFromServer(const std::string& conninfo) {
  server = std::make_unique<ServerRegister>(conninfo);
  table = std::make_unique<EngineTable>(EngineLibrary::Load());
  // Listening first: a change committed before the load's snapshot is in
  // the load, one committed after it is announced. Loaded first, a change
  // committed before the LISTEN would be in neither.
  server->Listen();
  if (DeskSeams().betweenListenAndLoad) DeskSeams().betweenListenAndLoad();
  outbox = std::make_unique<ServerOutbox>(server->Identity(), server->Connection().User());
  // What this desk kept while the server was away goes first, so that the
  // load holds it; what the server refused is told once the window shows.
  // An outbox that cannot be used (damaged, another program holding its
  // lock) is left as it is and told: the window opens all the same.
  if (outbox->HoldsChanges()) {
    try {
      Report(SendOutbox(*server, *outbox, HeldChanges::kKeep));
    } catch (const EServerError&) {
      throw;
    } catch (const EDatabaseError& error) {
      serverNotice += std::string(error.what()) + "\n";
    }
  }
  server->Load(*table);
  EraseInDeskCopies();
  // What was announced meanwhile is looked for at the first catch-up; the
  // entries the load holds already are not taken twice.
  serverChangesWaiting = false;
}

void TClientDataSet::Impl::Report(const OutboxSendOutcome& sent) {
  std::string lines;
  for (const ServerConflict& conflict : sent.conflicts) lines += "\n  " + ConflictLine(conflict);
  if (!lines.empty())
    serverNotice += Format(Tr("Another desk changed these clients after this desk's kept changes were made; the "
                              "server's values stand, and this desk's are held back in %1 (send them deliberately "
                              "with cadastro-tool --server '%2' send --force, or drop them with send --drop):"),
                           outbox->Path(), server->ConnInfo()) +
                    lines + "\n";
  for (const std::string& client : sent.erased)
    serverNotice += Format(Tr("%1: the client was erased on request; its kept change is removed."), client) + "\n";
}

void TClientDataSet::Impl::EraseInDeskCopies() {
  for (const std::string& line : EraseInStateFolderCopies(Files(), *server)) serverNotice += line + "\n";
  erasedRowsLookedFor = server->ErasedRowCount();
}

std::string TClientDataSet::TakeServerNotice() {
  std::string notice = std::move(impl_->serverNotice);
  impl_->serverNotice.clear();
  while (!notice.empty() && notice.back() == '\n') notice.pop_back();
  return notice;
}

namespace {

// The message of a post the server refused; the row stays in edit.
std::string RefusalOf(const ServerPostAnswer& answer) {
  if (answer.outcome == ServerPostAnswer::Outcome::kErased)
    return Tr("Not sent: the client was erased on request; nothing was written");
  std::string message = Tr("Another desk changed this client while it was being edited; nothing was written");
  for (const ServerConflict& conflict : answer.conflicts) message += "\n  " + ConflictLine(conflict);
  return message + "\n" + Tr("Post again to write this desk's values over the server's.");
}

}  // namespace

ds_row TClientDataSet::Impl::PostToServer(bool inserting) {
  OutboxChange change;
  change.identity = NewChangeIdentity();
  change.kind = inserting ? OutboxChange::Kind::kInsert : OutboxChange::Kind::kModify;
  change.base = ServerLogPosition();
  // A cell counts as changed when its text differs from the version being
  // edited: a control writes back every cell it shows, and a cell the user
  // left as it was is no reason to refuse another desk's change of it.
  std::vector<bool> changed = changedCells;
  if (!inserting)
    for (size_t c = 0; c < changed.size() && c < buffer.size(); ++c)
      changed[c] = changed[c] && buffer[c] != table->Value(editRow, static_cast<int>(c));
  if (!keptFrom && !outbox->HoldsChanges()) {
    // Sent at once, under the identity and base it is kept with should the
    // answer not come back: a change that did commit is then taken once.
    ServerChangeOrigin origin{change.identity, change.base};
    if (deliberatePost) origin.base.reset();
    change.base = origin.base;
    try {
      const ServerPostAnswer answer = inserting ? server->PostInsert(*table, origin, buffer)
                                                : server->PostModify(*table, origin, editRow, buffer, changed);
      if (answer.outcome == ServerPostAnswer::Outcome::kConflict ||
          answer.outcome == ServerPostAnswer::Outcome::kErased) {
        deliberatePost = answer.outcome == ServerPostAnswer::Outcome::kConflict;
        throw Error(RefusalOf(answer));
      }
      deliberatePost = false;
      return *answer.stored;
    } catch (const EServerUnreachable&) {
    }
  }
  deliberatePost = false;
  change.values = buffer;
  if (inserting) return Keep(change, 0);
  change.changed = changed;
  change.client = table->Value(editRow, 0).value_or("");
  for (size_t c = 0; c < change.values.size() && c < changed.size(); ++c)
    if (!changed[c]) change.values[c].reset();
  return Keep(change, editRow);
}

std::optional<ds_row> TClientDataSet::Impl::DeleteOnServer(ds_row row) {
  // A deletion is made on the client the user chose, whatever other desks
  // made of it since (no base).
  OutboxChange change;
  change.identity = NewChangeIdentity();
  change.kind = OutboxChange::Kind::kDelete;
  change.client = table->Value(row, 0).value_or("");
  if (!keptFrom && !outbox->HoldsChanges()) {
    try {
      const ServerPostAnswer answer = server->PostDelete(*table, {change.identity, std::nullopt}, row);
      if (answer.outcome == ServerPostAnswer::Outcome::kErased) throw Error(RefusalOf(answer));
      return answer.stored;
    } catch (const EServerUnreachable&) {
    }
  }
  return Keep(change, row);
}

ds_row TClientDataSet::Impl::Keep(OutboxChange change, ds_row target) {
  if (change.kind != OutboxChange::Kind::kInsert) {
    const auto made = keptRows.find(target);
    if (made != keptRows.end())
      change.madeBy = made->second;
    else
      change.row = target;
  }
  {
    const std::unique_ptr<ServerOutboxLock> lock = outbox->Lock();
    std::vector<OutboxChange> kept = outbox->Read();
    kept.push_back(change);
    outbox->Write(kept);
  }
  // On disk and synced: only now does the table take it.
  const size_t serverEntries = ServerLogPosition();
  ds_row stored = target;
  switch (change.kind) {
    case OutboxChange::Kind::kInsert: stored = table->Insert(buffer); break;
    case OutboxChange::Kind::kModify: stored = table->Modify(target, buffer); break;
    case OutboxChange::Kind::kDelete: table->Delete(target); break;
  }
  keptFrom = serverEntries;
  if (change.kind != OutboxChange::Kind::kDelete) keptRows[stored] = change.identity;
  sendWaiting = true;
  if (!toldKeeping) {
    toldKeeping = true;
    serverNotice += Format(Tr("The server cannot be reached, or this desk has changes it has not sent yet: this "
                              "change and the next ones are kept on this desk, in %1, and sent by themselves, in "
                              "order, as soon as the server is back."),
                           outbox->Path()) +
                    "\n";
  }
  return stored;
}

bool TClientDataSet::Impl::SendKept() {
  Report(SendOutbox(*server, *outbox, HeldChanges::kKeep));
  sendWaiting = false;
  if (!keptFrom) {
    server->CatchUp(*table);
    return false;
  }
  // The table's own rows go: the register is read again as the server
  // now has it, the cursor kept on its line.
  const size_t place = current;
  server->Load(*table);
  keptFrom.reset();
  keptRows.clear();
  toldKeeping = false;
  base = BaseOf(table->Api(), table->Handle());
  if (filtered && !filter.empty()) table->SetFilter(filter, filterOptions);
  if (!indexFieldNames.empty()) ApplyOrder(indexFieldNames);
  const size_t count = ViewCount();
  current = count == 0 ? 0 : std::min(place, count - 1);
  return true;
}

void TClientDataSet::Impl::KeepUnsentChange(EngineTable& engine,
                                            const std::vector<std::optional<std::string>>& row,
                                            std::optional<ds_row> edited) {
  // The desk's copy of the register with the change made in it: a data
  // file that cadastro-tool push sends to the server as this desk's change.
  // It holds the whole register, so it goes where only its user reads it:
  // the user's state folder, mode 0600, never over an existing file.
  if (edited)
    engine.Modify(*edited, row);
  else
    engine.Insert(row);
  const std::string named = fileName.empty() ? std::string("cadastro.xml") : fileName;
  const EngineTable::Rendering rendering = engine.RenderBuffer(StreamFormForFileName(named));
  const std::string side = WriteStateFolderCopy(Files(), named, WholeContent(rendering.Data(), rendering.Size()));
  // The connection string holds no password (ServerConnection refuses one).
  const std::string shown = "'" + server->ConnInfo() + "'";
  throw ESavedAside("The server could not be reached, so a change it never received is saved in " + side +
                        ". Send it when the server is back with: cadastro-tool --server " + shown + " push '" +
                        side + "'",
                    side);
}

void TClientDataSet::Impl::CatchUpWithServer() {
  // The current client is followed through the versions others made of it.
  const std::optional<ds_row> before = CurrentStoredRow();
  const size_t known = table->LogCount();
  try {
    if (keptFrom || outbox->HoldsChanges()) {
      if (SendKept()) {
        // Read again whole: the cursor stays on its line.
        SetRereadFlags();
        AnnounceChanged(TRowsChange::Reread);
        return;
      }
    } else if (!server->CatchUp(*table)) {
      return;
    }
    if (DeskSeams().afterReplay) DeskSeams().afterReplay();
    if (server->ErasedRowCount() != erasedRowsLookedFor) EraseInDeskCopies();
  } catch (...) {
    // The engine may hold part of the changes by now: the cursor goes back
    // on a row of the view and the controls read the rows again, so that
    // the window stays sound; the error itself is the caller's to report,
    // and a second one from the controls would only hide it.
    KeepCursorOn(before, known);
    SetRereadFlags();
    try {
      AnnounceChanged(TRowsChange::Reread);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first error is reported
    }
    throw;
  }
  KeepCursorOn(before, known);
  SetRereadFlags();
  AnnounceChanged(TRowsChange::Reread);
}

int TClientDataSet::ServerSocket() const { return impl_->server ? impl_->server->Socket() : -1; }

void TClientDataSet::ReceiveServerChanges() {
  Impl& d = *impl_;
  if (!d.server || d.state == TDataSetState::dsInactive) return;
  try {
    if (d.server->TakeNotifications() || (d.sendWaiting && d.server->Reachable())) d.serverChangesWaiting = true;
  } catch (const EServerError&) {
    // The connection is made again at a later call, or at the next post or
    // Refresh, which say so if it fails; while browsing nothing is lost.
    return;
  }
  // A row being changed is never moved under the user's hands: the changes
  // wait for the post (which takes them in anyway) or the cancel.
  if (!d.serverChangesWaiting || d.Editing()) return;
  d.serverChangesWaiting = false;
  try {
    d.CatchUpWithServer();
  } catch (const EServerError&) {
    d.serverChangesWaiting = true;
  }
}

}  // namespace cadastro
