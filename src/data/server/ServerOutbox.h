// ServerOutbox: the changes a desk made to a register on a server while the
// server could not be reached, kept in order until they are sent. One
// outbox per register (named by the register's identity) in the user's
// state folder, mode 0600; two windows and cadastro-tool share it under its
// lock (ServerOutboxLock). Each change is written to disk and synced before
// the caller goes on, by a whole new file renamed over the old, so a
// process killed at any moment leaves the outbox as it was before or after
// the change, never in between.
//
// A kept change carries the identity it is sent under (made on the desk,
// so the server takes it once however often it is sent) and the log
// position it was made on (a cell the server changed after that is not
// written over).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServerRegister.h"
#include "ServerOutboxLock.h"

namespace cadastro {

struct OutboxChange {
  enum class Kind { kInsert, kModify, kDelete };
  Kind kind = Kind::kInsert;
  std::string identity;
  std::optional<size_t> base;  // none: written deliberately over what the server holds
  // The client changed (kModify, kDelete): its row on the server, or, for a
  // client that an earlier kept change made, that change's identity.
  std::optional<ds_row> row;
  std::string madeBy;
  std::string client;          // the client's name as the desk showed it, for messages
  ServerRowValues values;      // kInsert: the new client; kModify: the cells in `changed`
  std::vector<bool> changed;   // kModify
  bool heldBack = false;       // refused over a newer change: waits for send --force or --drop

  bool operator==(const OutboxChange& other) const;
};

class ServerOutbox {
 public:
  // The outbox of the register of `registerIdentity` (the server's
  // cadastro.register) for the database user `login`. THROWS
  // EDatabaseError when that identity is no register identity or the state
  // folder cannot be made.
  ServerOutbox(const std::string& registerIdentity, const std::string& login);

  const std::string& Path() const { return path_; }

  // Takes the lock; everything below REQUIRES it held. `waiting` as for
  // ServerOutboxLock.
  std::unique_ptr<ServerOutboxLock> Lock(const std::function<void()>& waiting = {}) const;

  // The kept changes, in order (none when there is no outbox file).
  // THROWS EDatabaseError for a file that is refused or cannot be read.
  std::vector<OutboxChange> Read() const;
  // Replaces the kept changes (the file is removed when there are none).
  // THROWS EDatabaseError, the outbox then as it was.
  void Write(const std::vector<OutboxChange>& changes) const;
  // True when the outbox file exists (a quick look, without the lock).
  bool HoldsChanges() const;

 private:
  std::string folder_;
  std::string path_;
};

// A new random change identity (a version 4 UUID). THROWS EDatabaseError
// when the system has no randomness to give.
std::string NewChangeIdentity();

}  // namespace cadastro
