// Test support: a TCP proxy on loopback between desks and a server that can
// stop forwarding while it keeps every connection open, acknowledged by the
// kernel as a server that stopped answering would be: no keepalive or TCP
// timeout notices it.
#pragma once

#include <atomic>
#include <thread>

namespace cadastro::test {

class StallingProxy {
 public:
  // Forwards connections made to Port() to 127.0.0.1:`serverPort`.
  explicit StallingProxy(int serverPort);
  ~StallingProxy();
  StallingProxy(const StallingProxy&) = delete;
  StallingProxy& operator=(const StallingProxy&) = delete;

  int Port() const { return port_; }
  // Stops forwarding (connections stay open, new ones are accepted and
  // left waiting), or forwards again.
  void Stall(bool stalled) { stalled_ = stalled; }

 private:
  void Run();

  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cadastro::test
