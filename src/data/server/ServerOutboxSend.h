// Sending a desk's outbox (ServerOutbox) to its server: in order, each
// change under its own identity and on its own base, in a transaction of
// its own, the outbox rewritten after each answer. A send killed at any
// moment is carried on by the next one: a change the server had taken
// before is answered "taken" and not written twice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ServerOutbox.h"
#include "ServerRegister.h"

namespace cadastro {

// What becomes of the changes held back after a conflict.
enum class HeldChanges {
  kKeep,   // held back still
  kForce,  // written over what the server holds (never onto an erased client)
  kDrop,   // removed from the outbox, the server's values stand
};

struct OutboxSendOutcome {
  size_t sent = 0;     // written now
  size_t taken = 0;    // taken before (a send that was cut short), or deletions found done
  size_t dropped = 0;  // held changes dropped (HeldChanges::kDrop)
  std::vector<ServerConflict> conflicts;  // found now, held back
  std::vector<std::string> erased;        // clients erased on request: their changes removed
  size_t heldBack = 0;                    // left in the outbox, held back
};

// Sends what `outbox` keeps, under its lock (`waiting` as for
// ServerOutboxLock). THROWS as the connection does (what was answered
// before is out of the outbox by then), EDatabaseError as the outbox does.
OutboxSendOutcome SendOutbox(ServerRegister& server, const ServerOutbox& outbox, HeldChanges held,
                             const std::function<void()>& waiting = {});

// One line per conflict: `client`, `column`: the server holds "...", this desk "...".
std::string ConflictLine(const ServerConflict& conflict);

}  // namespace cadastro
