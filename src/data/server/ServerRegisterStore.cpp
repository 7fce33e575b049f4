#include "ServerRegisterStore.h"

#include <algorithm>
#include <utility>

#include "ContentPieces.h"
#include "EngineLibrary.h"
#include "FileNameForm.h"
#include "FileSystem.h"
#include "FirstError.h"
#include "ServerDeskSeams.h"
#include "ServerErrors.h"
#include "StateFolderCopy.h"
#include "StateFolderErasure.h"
#include "Translate.h"

namespace cadastro {

ServerRegisterStore::ServerRegisterStore(std::string conninfo, RegisterPlace place)
    : conninfo_(std::move(conninfo)), place_(std::move(place)) {}

ServerRegisterStore::~ServerRegisterStore() = default;

std::string ServerRegisterStore::Name() const { return Tr("the server's register"); }

RegisterFound ServerRegisterStore::Load(std::unique_ptr<EngineTable>& table, std::vector<LogStamp>* stamps) {
  server_ = std::make_unique<ServerRegister>(conninfo_);
  if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
  if (place_.desk) {
    // Listening first: a change committed before the load's snapshot is in
    // the load, one committed after it is announced. Loaded first, a change
    // committed before the LISTEN would be in neither.
    server_->Listen();
    if (DeskSeams().betweenListenAndLoad) DeskSeams().betweenListenAndLoad();
    outbox_ = std::make_unique<ServerOutbox>(server_->Identity(), server_->Connection().User());
    // What this desk kept while the server was away goes first, so that the
    // load holds it; what the server refused is told once the window shows.
    // An outbox that cannot be used (damaged, another program holding its
    // lock) is left as it is and told: the window opens all the same.
    if (outbox_->HoldsChanges()) {
      try {
        Report(SendOutbox(*server_, *outbox_, HeldChanges::kKeep));
      } catch (const EServerError&) {
        throw;
      } catch (const EDatabaseError& error) {
        notice_ += std::string(error.what()) + "\n";
      }
    }
  }
  server_->Load(*table, stamps);
  if (place_.desk) EraseInDeskCopies();
  return RegisterFound::kLoaded;
}

void ServerRegisterStore::Opened(const EngineTable& table) { base_ = BaseOf(table.Api(), table.Handle()); }

void ServerRegisterStore::Report(const OutboxSendOutcome& sent) {
  std::string lines;
  for (const ServerConflict& conflict : sent.conflicts) lines += "\n  " + ConflictLine(conflict);
  if (!lines.empty())
    notice_ += Format(Tr("Another desk changed these clients after this desk's kept changes were made; the "
                         "server's values stand, and this desk's are held back in %1 (send them deliberately "
                         "with cadastro-tool --server '%2' send --force, or drop them with send --drop):"),
                      outbox_->Path(), conninfo_) +
               lines + "\n";
  for (const std::string& client : sent.erased)
    notice_ += Format(Tr("%1: the client was erased on request; its kept change is removed."), client) + "\n";
}

void ServerRegisterStore::EraseInDeskCopies() {
  FileSystem& files = place_.fs ? *place_.fs : FileSystem::Posix();
  for (const std::string& line : EraseInStateFolderCopies(files, *server_)) notice_ += line + "\n";
  erasedRowsLookedFor_ = server_->ErasedRowCount();
}

std::string ServerRegisterStore::TakeNotice() { return std::exchange(notice_, std::string()); }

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

size_t ServerRegisterStore::ServerLogPosition(const EngineTable& table) const {
  return keptFrom_ ? *keptFrom_ : table.LogCount();
}

ds_row ServerRegisterStore::Insert(EngineTable& table, const StoredValues& values) {
  if (!place_.desk) return table.Insert(values);
  OutboxChange change;
  change.kind = OutboxChange::Kind::kInsert;
  return Post(table, std::move(change), values, std::nullopt);
}

ds_row ServerRegisterStore::Modify(EngineTable& table, ds_row row, const StoredValues& values,
                                   const std::vector<bool>& changed) {
  if (!place_.desk) return table.Modify(row, values);
  OutboxChange change;
  change.kind = OutboxChange::Kind::kModify;
  change.changed = changed;
  return Post(table, std::move(change), values, row);
}

ds_row ServerRegisterStore::Post(EngineTable& table, OutboxChange change, const StoredValues& values,
                                 std::optional<ds_row> edited) {
  change.identity = NewChangeIdentity();
  change.base = ServerLogPosition(table);
  // A cell counts as changed when its text differs from the version being
  // edited: a control writes back every cell it shows, and a cell the user
  // left as it was is no reason to refuse another desk's change of it.
  std::vector<bool> changed = std::move(change.changed);
  if (edited)
    for (size_t c = 0; c < changed.size() && c < values.size(); ++c)
      changed[c] = changed[c] && values[c] != table.Value(*edited, static_cast<int>(c));
  if (!keptFrom_ && !outbox_->HoldsChanges()) {
    // Sent at once, under the identity and base it is kept with should the
    // answer not come back: a change that did commit is then taken once.
    ServerChangeOrigin origin{change.identity, change.base};
    if (deliberatePost_) origin.base.reset();
    change.base = origin.base;
    try {
      const ServerPostAnswer answer = edited ? server_->PostModify(table, origin, *edited, values, changed)
                                             : server_->PostInsert(table, origin, values);
      if (answer.outcome == ServerPostAnswer::Outcome::kConflict ||
          answer.outcome == ServerPostAnswer::Outcome::kErased) {
        deliberatePost_ = answer.outcome == ServerPostAnswer::Outcome::kConflict;
        throw EChangeRefused(RefusalOf(answer));
      }
      deliberatePost_ = false;
      return *answer.stored;
    } catch (const EServerUnreachable&) {
    }
  }
  deliberatePost_ = false;
  change.values = values;
  if (!edited) return Keep(table, std::move(change), values, 0);
  change.client = table.Value(*edited, 0).value_or("");
  for (size_t c = 0; c < change.values.size() && c < changed.size(); ++c)
    if (!changed[c]) change.values[c].reset();
  change.changed = std::move(changed);
  return Keep(table, std::move(change), values, *edited);
}

std::optional<ds_row> ServerRegisterStore::Delete(EngineTable& table, ds_row row) {
  if (!place_.desk) {
    table.Delete(row);
    return row;
  }
  // A deletion is made on the client the user chose, whatever other desks
  // made of it since (no base).
  OutboxChange change;
  change.identity = NewChangeIdentity();
  change.kind = OutboxChange::Kind::kDelete;
  change.client = table.Value(row, 0).value_or("");
  if (!keptFrom_ && !outbox_->HoldsChanges()) {
    try {
      const ServerPostAnswer answer = server_->PostDelete(table, {change.identity, std::nullopt}, row);
      if (answer.outcome == ServerPostAnswer::Outcome::kErased) throw EChangeRefused(RefusalOf(answer));
      return answer.stored;
    } catch (const EServerUnreachable&) {
    }
  }
  return Keep(table, std::move(change), {}, row);
}

ds_row ServerRegisterStore::Keep(EngineTable& table, OutboxChange change, const StoredValues& values,
                                 ds_row target) {
  if (change.kind != OutboxChange::Kind::kInsert) {
    const auto made = keptRows_.find(target);
    if (made != keptRows_.end())
      change.madeBy = made->second;
    else
      change.row = target;
  }
  {
    const std::unique_ptr<ServerOutboxLock> lock = outbox_->Lock();
    std::vector<OutboxChange> kept = outbox_->Read();
    kept.push_back(change);
    outbox_->Write(kept);
  }
  // On disk and synced: only now does the table take it.
  const size_t serverEntries = ServerLogPosition(table);
  ds_row stored = target;
  switch (change.kind) {
    case OutboxChange::Kind::kInsert: stored = table.Insert(values); break;
    case OutboxChange::Kind::kModify: stored = table.Modify(target, values); break;
    case OutboxChange::Kind::kDelete: table.Delete(target); break;
  }
  keptFrom_ = serverEntries;
  if (change.kind != OutboxChange::Kind::kDelete) keptRows_[stored] = change.identity;
  sendWaiting_ = true;
  if (!toldKeeping_) {
    toldKeeping_ = true;
    notice_ += Format(Tr("The server cannot be reached, or this desk has changes it has not sent yet: this "
                         "change and the next ones are kept on this desk, in %1, and sent by themselves, in "
                         "order, as soon as the server is back."),
                      outbox_->Path()) +
               "\n";
  }
  return stored;
}

bool ServerRegisterStore::SendKept(EngineTable& table) {
  Report(SendOutbox(*server_, *outbox_, HeldChanges::kKeep));
  sendWaiting_ = false;
  if (!keptFrom_) {
    server_->CatchUp(table);
    return false;
  }
  // The table's own rows go: the register is read again as the server
  // now has it.
  server_->Load(table);
  keptFrom_.reset();
  keptRows_.clear();
  toldKeeping_ = false;
  base_ = BaseOf(table.Api(), table.Handle());
  return true;
}

std::optional<CaughtUp> ServerRegisterStore::CatchUp(EngineTable& table) {
  if (keptFrom_ || (outbox_ && outbox_->HoldsChanges())) {
    if (SendKept(table)) return CaughtUp::kReread;
  } else if (!server_->CatchUp(table)) {
    return CaughtUp::kNothing;
  }
  if (DeskSeams().afterReplay) DeskSeams().afterReplay();
  if (place_.desk && server_->ErasedRowCount() != erasedRowsLookedFor_) EraseInDeskCopies();
  return CaughtUp::kAdded;
}

int ServerRegisterStore::AnnouncementSocket() const { return server_ ? server_->Socket() : -1; }

bool ServerRegisterStore::ChangesWaiting() {
  if (!server_) return false;
  const bool announced = server_->TakeNotifications();
  if (!sendWaiting_ || !server_->Reachable()) return announced;
  // The kept changes go as soon as the server is back, whatever the user
  // is doing: the send touches nothing the window shows. Only the table's
  // reading again, which replaces the kept rows by the server's, waits for
  // the row being changed.
  Report(SendOutbox(*server_, *outbox_, HeldChanges::kKeep));
  sendWaiting_ = false;
  return true;
}

RegisterSaved ServerRegisterStore::Save(EngineTable& table) {
  server_->SendChanges(table, base_);
  return RegisterSaved::kWritten;
}

void ServerRegisterStore::KeepUnsentChange(EngineTable& table, const UnsentRow& unsent) {
  // The desk's copy of the register with the change made in it: a data
  // file that cadastro-tool push sends to the server as this desk's change.
  // It holds the whole register, so it goes where only its user reads it:
  // the user's state folder, mode 0600, never over an existing file.
  if (unsent.edited)
    table.Modify(*unsent.edited, unsent.values);
  else
    table.Insert(unsent.values);
  const std::string named = place_.fileName.empty() ? std::string("cadastro.xml") : place_.fileName;
  const EngineTable::Rendering rendering = table.RenderBuffer(StreamFormForFileName(named));
  FileSystem& files = place_.fs ? *place_.fs : FileSystem::Posix();
  const std::string side = WriteStateFolderCopy(files, named, WholeContent(rendering.Data(), rendering.Size()));
  // The connection string holds no password (ServerConnection refuses one).
  const std::string shown = "'" + conninfo_ + "'";
  throw ESavedAside("The server could not be reached, so a change it never received is saved in " + side +
                        ". Send it when the server is back with: cadastro-tool --server " + shown + " push '" +
                        side + "'",
                    side);
}

void ServerRegisterStore::KeepInOutbox(EngineTable& table, const UnsentRow& unsent) {
  if (unsent.edited) {
    // Every cell the row shows counts as set; the post keeps only those
    // that differ from the version being changed.
    Modify(table, *unsent.edited, unsent.values, std::vector<bool>(unsent.values.size(), true));
  } else {
    Insert(table, unsent.values);
  }
}

void ServerRegisterStore::Close(EngineTable* table, bool opened, const std::vector<uint8_t>&,
                                const std::optional<UnsentRow>& unsent) {
  FirstError error;
  if (unsent && table && opened && server_) {
    // Beside changes the outbox keeps, the table holds those too: a copy of
    // it would bring them to the server a second time once both were sent.
    // The row goes into the outbox behind them instead, as a post would.
    if (keptFrom_)
      error.Run([&] { KeepInOutbox(*table, *unsent); });
    else
      error.Run([&] { KeepUnsentChange(*table, *unsent); });
  }
  // The window closes at once: what the server has not received stays in
  // the outbox, which only this user reads, and goes at the next start.
  if (outbox_ && outbox_->HoldsChanges())
    error.Run([&] {
      const std::string shown = "'" + conninfo_ + "'";
      throw ESavedAside(Format(Tr("Changes the server has not received yet are kept on this desk, in %1. They "
                                  "are sent by themselves when a window of this register starts with the server "
                                  "reachable, or now with: cadastro-tool --server %2 send"),
                               outbox_->Path(), shown),
                        outbox_->Path());
    });
  error.Rethrow();
}

}  // namespace cadastro
