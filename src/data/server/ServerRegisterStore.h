// ServerRegisterStore: the register kept on a PostgreSQL server
// (ServerRegister), as a desk's window or the tool uses it.
//
// A desk's session (RegisterPlace::desk) listens for other desks' changes
// from before its load on, sends each post and deletion at once, and keeps
// them in the desk's outbox (ServerOutbox) while the server cannot be
// reached or the outbox holds changes already, to be sent by themselves,
// in order, once it is back. The table takes a change only once the server
// has it, or once the outbox holds it on disk. A row the user was still
// changing when the window closed with the server away goes into a copy of
// the register in the user's state folder, or behind the changes the
// outbox keeps, when it keeps some.
//
// The tool's session loads the register, with when and by whom each entry
// was made, and sends what it changed as one transaction at its save.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "RegisterMerge.h"
#include "RegisterStore.h"
#include "ServerOutbox.h"
#include "ServerOutboxSend.h"
#include "ServerRegister.h"

namespace cadastro {

class ServerRegisterStore final : public RegisterStore {
 public:
  // `conninfo` is a libpq connection string; nothing is sent before Load.
  ServerRegisterStore(std::string conninfo, RegisterPlace place);
  ~ServerRegisterStore() override;

  std::string Name() const override;
  RegisterFound Load(std::unique_ptr<EngineTable>& table, std::vector<LogStamp>* stamps) override;
  void Opened(const EngineTable& table) override;
  // THROWS EChangeRefused, nothing changed, when the server refused the
  // change over a newer one or the client was erased on request.
  ds_row Insert(EngineTable& table, const StoredValues& values) override;
  ds_row Modify(EngineTable& table, ds_row row, const StoredValues& values,
                const std::vector<bool>& changed) override;
  std::optional<ds_row> Delete(EngineTable& table, ds_row row) override;
  // Sends the outbox first; the table is read again whole when it held
  // kept changes. THROWS as the connection does.
  std::optional<CaughtUp> CatchUp(EngineTable& table) override;
  int AnnouncementSocket() const override;
  bool ChangesWaiting() override;
  std::string TakeNotice() override;
  // The session's changes in one transaction (ServerRegister::SendChanges).
  RegisterSaved Save(EngineTable& table) override;
  // Every posted change is on the server or in the outbox already; a row
  // still being changed that the server never received goes into a copy
  // in the user's state folder, and ESavedAside says so, as it does for
  // changes the outbox still holds.
  void Close(EngineTable* table, bool opened, const std::vector<uint8_t>& handedOver,
             const std::optional<UnsentRow>& unsent) override;

  // The register's server, once loaded (the tool's commands of the server
  // alone: erasure, its checks).
  ServerRegister& Server() { return *server_; }

 private:
  ds_row Post(EngineTable& table, OutboxChange change, const StoredValues& values, std::optional<ds_row> edited);
  // Keeps `change` (its identity and base made) in the outbox, then makes
  // it in the table.
  ds_row Keep(EngineTable& table, OutboxChange change, const StoredValues& values, ds_row target);
  // Sends the outbox, then reads the register again if the table held kept
  // changes (true then), else catches up.
  bool SendKept(EngineTable& table);
  // Adds what a send of the outbox refused to the notice for the user.
  void Report(const OutboxSendOutcome& sent);
  // The log position of the server that the table holds.
  size_t ServerLogPosition(const EngineTable& table) const;
  // THROWS ESavedAside naming the copy that holds `unsent`.
  void KeepUnsentChange(EngineTable& table, const UnsentRow& unsent);
  // Keeps `unsent` in the outbox behind the changes kept there.
  void KeepInOutbox(EngineTable& table, const UnsentRow& unsent);
  // Erases in the desk's copies of the register in the state folder the
  // clients erased on the server (StateFolderErasure), telling the user of
  // what it dropped.
  void EraseInDeskCopies();

  std::string conninfo_;
  RegisterPlace place_;
  std::unique_ptr<ServerRegister> server_;
  RegisterBase base_;  // the table as the session started from it
  // The changes kept while the server cannot be reached. Once the table
  // holds a kept change, its rows are no longer the server's alone:
  // `keptFrom_` is the number of the server's log entries it holds,
  // `keptRows_` the rows kept changes made, by the identity of each.
  std::unique_ptr<ServerOutbox> outbox_;
  std::optional<size_t> keptFrom_;
  std::map<ds_row, std::string> keptRows_;
  bool sendWaiting_ = false;    // the outbox is to be sent at the next look
  bool toldKeeping_ = false;    // the user was told of this outage's kept changes
  bool deliberatePost_ = false; // a post met a newer change: posted again, it replaces it
  std::string notice_;          // what the window is to tell the user
  size_t erasedRowsLookedFor_ = 0;  // the server's erased versions sought in the desk's copies
};

}  // namespace cadastro
