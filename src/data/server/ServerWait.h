// ServerWait: how long a call to the server may wait, and what the program
// does meanwhile. Every wait for the server has a deadline on the caller's
// own clock, since neither TCP nor libpq notices a server that keeps the
// connection open and answers nothing. While a call of the thread that set
// the wait hook has waited a moment, the hook runs between short slices of
// the wait (the window paints); a call of another thread
// just waits.
#pragma once

#include <chrono>
#include <functional>

namespace cadastro {

using ServerClock = std::chrono::steady_clock;

// Connecting, name resolution included.
constexpr int kServerConnectSeconds = 10;
// Silence while an answer is awaited: the answer to a desk's statement, or
// the next piece of a stream.
constexpr int kServerAnswerSeconds = 10;
// Silence after bulk work (a whole register pushed, the schema made), which
// the server does before it says anything.
constexpr int kServerBulkAnswerSeconds = 300;
// An idle connection is asked for a sign of life after this long without
// a word from the server, and found dead when the answer takes longer than
// kServerIdleAnswerSeconds: a desk that only browses notices a dead network
// within a few seconds.
constexpr int kServerIdleCheckSeconds = 2;
constexpr int kServerIdleAnswerSeconds = 5;

// The hook run while a call of this thread waits (empty: none).
void SetServerWaitHook(std::function<void()> hook);

// Waits until `fd` is ready for `events` (poll(2)) or `deadline` passes;
// false at the deadline. Runs the hook while it waits, as above.
bool WaitForServerSocket(int fd, short events, ServerClock::time_point deadline);

// Waits until `waitDone` (which waits at most the time it is given for the
// work to end, and says whether it did) says so, or `deadline` passes;
// false at the deadline. Runs the hook as above.
bool WaitForServerWork(const std::function<bool(std::chrono::milliseconds)>& waitDone,
                       ServerClock::time_point deadline);

}  // namespace cadastro
