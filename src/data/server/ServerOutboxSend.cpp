/*
 * Works through the kept changes from the front, sending each one and saving the outbox before the
 * next goes out. The index `i` counts the changes that stay: a settled one is erased at `i` and
 * its successor slides into that place, while a held one is stepped over. The lock is held from
 * the read to the return, so the list in memory and the file cannot drift apart among programs
 * that take it.
 */
#include "ServerOutboxSend.h"

#include <algorithm>

#include "Translate.h"

namespace cadastro {
namespace {

std::string Shown(const std::optional<std::string>& text) { return text ? *text : std::string(); }

}  // namespace

std::string ConflictLine(const ServerConflict& c) {
  if (c.column.empty()) return Format(Tr("%1: deleted on the server meanwhile"), c.client);
  return Format(Tr("%1, %2: the server holds \"%3\", this desk \"%4\""), c.client, c.column, Shown(c.serverValue),
                Shown(c.deskValue));
}

OutboxSendOutcome SendOutbox(ServerRegister& server, const ServerOutbox& outbox, HeldChanges held,
                             const std::function<void()>& waiting) {
  OutboxSendOutcome outcome;
  const std::unique_ptr<ServerOutboxLock> lock = outbox.Lock(waiting);
  std::vector<OutboxChange> kept = outbox.Read();
  size_t i = 0;
  // Removes kept[i], which the server has now (as `stored`, when it made a
  // row): the changes that build on it name that row from now on.
  auto settle = [&](const std::optional<ds_row>& stored) {
    // Copied first, because the erase destroys the element it is read from.
    const std::string identity = kept[i].identity;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    for (OutboxChange& later : kept)
      if (later.madeBy == identity) {
        // If an insert "A" is stored as row 7, a later change with `madeBy` "A" now names row 7
        // and can be sent. When nothing was stored it is left without a row, and the loop holds it
        // back.
        later.madeBy.clear();
        later.row = stored;
      }
  };
  // Removes kept[i] and everything that builds on it.
  auto dropWithFollowers = [&]() -> size_t {
    std::vector<std::string> gone{kept[i].identity};
    size_t count = 0;
    for (size_t j = i; j < kept.size();) {
      const bool goes = j == i || std::find(gone.begin(), gone.end(), kept[j].madeBy) != gone.end();
      if (!goes) {
        ++j;
        continue;
      }
      if (j != i) gone.push_back(kept[j].identity);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(j));
      ++count;
    }
    return count;
  };
  std::vector<std::string> heldIdentities;
  while (i < kept.size()) {
    // A reference into `kept`: it must not be used once an erase has moved the elements.
    OutboxChange& change = kept[i];
    const bool buildsOnHeld =
        !change.madeBy.empty() &&
        std::find(heldIdentities.begin(), heldIdentities.end(), change.madeBy) != heldIdentities.end();
    if (change.heldBack && held == HeldChanges::kDrop) {
      outcome.dropped += dropWithFollowers();
      outbox.Write(kept);
      continue;
    }
    if (buildsOnHeld || (change.heldBack && held == HeldChanges::kKeep) ||
        (change.kind != OutboxChange::Kind::kInsert && !change.row)) {
      // Recording this identity too holds back whole chains. The change's own `heldBack` flag is
      // left alone, so a mere follower goes out normally once what it builds on is settled.
      heldIdentities.push_back(change.identity);
      ++outcome.heldBack;
      ++i;
      continue;
    }
    ServerChangeOrigin origin{change.identity, change.base};
    // Only this sending loses its base; the kept change retains it.
    if (change.heldBack && held == HeldChanges::kForce) origin.base.reset();
    ServerPostAnswer answer;
    switch (change.kind) {
      case OutboxChange::Kind::kInsert: answer = server.SendInsert(origin, change.values); break;
      case OutboxChange::Kind::kModify:
        answer = server.SendModify(origin, *change.row, change.values, change.changed);
        break;
      case OutboxChange::Kind::kDelete: answer = server.SendDelete(origin, *change.row); break;
    }
    switch (answer.outcome) {
      case ServerPostAnswer::Outcome::kDone: ++outcome.sent; settle(answer.stored); break;
      case ServerPostAnswer::Outcome::kTaken: ++outcome.taken; settle(answer.stored); break;
      case ServerPostAnswer::Outcome::kGone: ++outcome.taken; settle(std::nullopt); break;
      case ServerPostAnswer::Outcome::kErased:
        outcome.erased.push_back(change.client);
        dropWithFollowers();
        break;
      case ServerPostAnswer::Outcome::kConflict:
        for (ServerConflict& c : answer.conflicts) {
          // The answer takes its client name from the values sent, which is empty for a deletion,
          // so the kept name replaces it.
          c.client = change.client;
          outcome.conflicts.push_back(c);
        }
        change.heldBack = true;
        heldIdentities.push_back(change.identity);
        ++outcome.heldBack;
        ++i;
        break;
    }
    // This also saves the rows that `settle` gave to later changes, which could not be matched
    // again once the identity they named has left the file.
    outbox.Write(kept);
  }
  return outcome;
}

}  // namespace cadastro
