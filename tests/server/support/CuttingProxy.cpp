/*
 * Relays bytes between loopback TCP connections and a PostgreSQL Unix socket from one background
 * thread, which keeps the two descriptors of a connection as a pair. While it runs, that thread
 * alone accepts, reads, writes and closes. Cut and Open only set a flag for it; Cut also writes to
 * a pipe that wakes its poll, then waits for pairs_ to empty. mutex_ guards pairs_ between the
 * threads.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace cadastro::test {

// PostgreSQL names its socket file this way: 5432 is part of the file's name, not the TCP port
// that desks connect to.
CuttingProxy::CuttingProxy(const std::string& socketFolder) : target_(socketFolder + "/.s.PGSQL.5432") {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 at bind, so the kernel picks a free port, and getsockname reads it back.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("the proxy cannot listen: ") + strerror(errno));
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

CuttingProxy::~CuttingProxy() {
  // Set before the wake-up byte, so that the woken loop sees it and ends; the descriptors may be
  // closed only after the join.
  stop_ = true;
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  for (const auto& [desk, server] : pairs_) {
    close(desk);
    close(server);
  }
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string CuttingProxy::ConnInfoStart() const { return "host=127.0.0.1 port=" + std::to_string(port_); }

void CuttingProxy::Cut() {
  cut_ = true;
  (void)!write(wake_[1], "x", 1);
  // Returns once every carried connection is closed.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pairs_.empty()) return;
    }
    usleep(1000);
  }
}

void CuttingProxy::Open() { cut_ = false; }

void CuttingProxy::Run() {
  while (!stop_) {
    std::vector<pollfd> watched{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::vector<std::pair<int, int>> pairs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (cut_) {
        for (const auto& [desk, server] : pairs_) {
          close(desk);
          close(server);
        }
        pairs_.clear();
      }
      // A copy that matches the watched entries: connections accepted below go into pairs_ only,
      // so the indexes hold for the whole round.
      pairs = pairs_;
    }
    for (const auto& [desk, server] : pairs) {
      watched.push_back({desk, POLLIN, 0});
      watched.push_back({server, POLLIN, 0});
    }
    // A timeout or an interrupted wait starts a new round, which reads stop_ and cut_ again.
    if (poll(watched.data(), watched.size(), 1000) <= 0) continue;
    if (watched[1].revents) {
      char drained[64];
      (void)!read(wake_[0], drained, sizeof drained);
    }
    if (watched[0].revents & POLLIN) {
      const int desk = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (desk >= 0) {
        int server = -1;
        if (!cut_) {
          server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
          if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(server);
            server = -1;
          }
        }
        if (server < 0) {
          close(desk);
        } else {
          std::lock_guard<std::mutex> lock(mutex_);
          pairs_.emplace_back(desk, server);
        }
      }
    }
    // Bytes carried both ways; a side that ends ends the pair.
    std::vector<std::pair<int, int>> ended;
    for (size_t i = 2; i < watched.size(); ++i) {
      if (!watched[i].revents) continue;
      // Entries 2 and 3 belong to pair 0, entries 4 and 5 to pair 1.
      const std::pair<int, int>& pair = pairs[(i - 2) / 2];
      const int from = watched[i].fd;
      const int to = from == pair.first ? pair.second : pair.first;
      char buffer[65536];
      const ssize_t got = read(from, buffer, sizeof buffer);
      bool ok = got > 0;
      // write may take less than it is given: if it takes 600 of 1000 bytes, the next turn sends
      // the other 400 from offset 600.
      for (ssize_t sent = 0; ok && sent < got;) {
        const ssize_t n = write(to, buffer + sent, static_cast<size_t>(got - sent));
        ok = n > 0;
        if (ok) sent += n;
      }
      if (!ok) ended.push_back(pair);
    }
    if (!ended.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A pair whose two sides both failed is listed twice; the second search finds nothing, so no
      // descriptor is closed twice.
      for (const auto& pair : ended)
        for (size_t j = 0; j < pairs_.size(); ++j)
          if (pairs_[j] == pair) {
            close(pair.first);
            close(pair.second);
            pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(j));
            break;
          }
    }
  }
}

}  // namespace cadastro::test
