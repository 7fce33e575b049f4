// RegisterMerge: one session's changes carried onto the register as someone
// else saved it meanwhile.
//
// Two sessions that opened the same file share its stored rows and its change
// log; each then appends rows and log entries of its own. The file on disk is
// "the same register carried further" when it still holds the shared part
// (the same columns, the rows and log entries read at opening, at their
// places and with their values), its rows differing only by the statuses its
// own newer log entries explain. This session's own log entries are then
// replayed on top of the disk version, in order:
//  - an insert is inserted;
//  - a modification changes the newest visible version of its row; when the
//    other session deleted that row, the edited client comes back as a new
//    row (an edit is never lost to a deletion);
//  - a deletion deletes its row, and does nothing when the other session
//    deleted it already, or changed it (the changed client stays: an edit
//    is never lost to a deletion, whichever session saves first).
// Each replayed change is logged again, so the merged history shows every
// version of both sessions.
//
// A client erased on either side (ErasedRow.h) is an explained change: its
// shared rows may be blank on that side. Erased on disk, it stays erased, and
// this session's change to it comes back as a new client, as against a
// deletion. Erased by this session, it is erased in the merged register
// too, together with the versions the disk holds of it.
//
// Works on the engine's C interface only. Every way the merge can fail is a
// MergeStatus in the result; only std::bad_alloc, when memory runs out, is
// thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "EngineLibrary.h"

namespace cadastro {

// The part of the register that a session read at opening and shares with
// every other session that opened the same bytes.
struct RegisterBase {
  size_t rows = 0;        // stored rows, hidden ones included
  size_t logEntries = 0;  // change-log entries
};

// The counts of `table` as it stands (right after loading: what was read).
RegisterBase BaseOf(const EngineApi& api, const ds_table* table);

// An engine table owned together with the interface that releases it.
struct TableDeleter {
  const EngineApi* api;
  void operator()(ds_table* table) const { api->ds_destroy(table); }
};
using OwnedTable = std::unique_ptr<ds_table, TableDeleter>;

// The outcome of the merge or of one of its steps, in the shape of the
// engine's Status: done, or refused with the reason in words.
class [[nodiscard]] MergeStatus {
 public:
  MergeStatus() = default;  // done
  static MergeStatus Refused(std::string reason) {
    MergeStatus status;
    status.done_ = false;
    status.reason_ = std::move(reason);
    return status;
  }
  bool IsDone() const { return done_; }
  // Why it was refused; empty when done.
  const std::string& Reason() const { return reason_; }

 private:
  bool done_ = true;
  std::string reason_;
};

struct MergedRegister {
  // The disk version with this session's changes replayed; null when the
  // merge was not made.
  OwnedTable table;
  // Refused when `table` is null: the disk file is not the same register
  // carried further (or the engine failed while replaying).
  MergeStatus status;
  // The session's log entries that changed nothing, because the row they
  // delete was deleted on disk already, or changed there by the other
  // session.
  size_t deletionsAlreadyMade = 0;
  size_t deletionsOfChangedClients = 0;
};

// Loads `disk` (a whole data packet) and replays onto it the entries of
// `session`'s change log from base.logEntries on.
// REQUIRES: `session` was loaded from bytes whose counts are `base` and has
// changed only through ds_insert, ds_modify, ds_delete and ds_blank_row since.
MergedRegister MergeRegister(const EngineApi& api, const ds_table* session, RegisterBase base,
                             const uint8_t* disk, size_t size);

}  // namespace cadastro
