/*
 * Relays bytes between desks and a TCP server from one background thread, in rounds of at most 20
 * ms of waiting. Each round watches the open pairs, accepts at most one connection, forwards what
 * arrived and drops the pairs that ended. The pairs are local to Run, so no lock is needed; other
 * threads reach the loop only through two atomic flags and the wake-up pipe.
 */
#include "StallingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace cadastro::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

StallingProxy::StallingProxy(int serverPort) : serverPort_(serverPort) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 leaves the choice of a free port to the kernel; getsockname then reports it.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof(address);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe(wake_) != 0)
    throw std::runtime_error("the proxy cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

StallingProxy::~StallingProxy() {
  // The flag goes before the byte that wakes poll. The byte is not read back, as the loop ends at
  // its next check.
  stop_ = true;
  (void)write(wake_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void StallingProxy::Run() {
  struct Pair {
    int desk;
    int server;
  };
  std::vector<Pair> pairs;
  while (!stop_) {
    // Read once a round, so that both sides of every pair are watched alike.
    const bool forwarding = !stalled_;
    std::vector<pollfd> watched{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (const Pair& pair : pairs) {
      // With no events asked for, poll reports only errors and hang-ups: waiting bytes do not wake
      // the loop and stay in the kernel's buffers.
      watched.push_back({pair.desk, static_cast<short>(forwarding ? POLLIN : 0), 0});
      watched.push_back({pair.server, static_cast<short>(forwarding ? POLLIN : 0), 0});
    }
    // Taken before the accept, since a pair added below has no entry in watched until the next
    // round.
    const size_t watchedPairs = pairs.size();
    // A short wait, so that a change of Stall() takes effect soon.
    if (poll(watched.data(), watched.size(), 20) <= 0) continue;
    if (watched[0].revents & POLLIN) {
      const int desk = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in address = Loopback(serverPort_);
      if (desk >= 0 && server >= 0 &&
          connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        pairs.push_back({desk, server});
      } else {
        if (desk >= 0) close(desk);
        if (server >= 0) close(server);
      }
    }
    // Starts with the pair accepted in this round, if there is one; the older pairs that are still
    // open follow.
    std::vector<Pair> open(pairs.begin() + static_cast<std::ptrdiff_t>(watchedPairs), pairs.end());
    for (size_t i = 0; i < watchedPairs; ++i) {
      const pollfd& desk = watched[2 + 2 * i];
      const pollfd& server = watched[3 + 2 * i];
      bool closed = false;
      char buffer[65536];
      for (const auto& [from, to] : {std::pair{&desk, pairs[i].server}, std::pair{&server, pairs[i].desk}}) {
        if (!(from->revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = read(from->fd, buffer, sizeof(buffer));
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. A short count also ends the pair.
        if (got <= 0 || send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) closed = true;
      }
      if (closed) {
        close(pairs[i].desk);
        close(pairs[i].server);
      } else {
        open.push_back(pairs[i]);
      }
    }
    pairs = open;
  }
  // Closed here because the destructor cannot reach these descriptors.
  for (const Pair& pair : pairs) {
    close(pair.desk);
    close(pair.server);
  }
}

}  // namespace cadastro::test
