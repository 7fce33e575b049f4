// Test support: a TCP proxy on the loopback between a desk and the private
// server's Unix socket, which can stop forwarding: the connections it
// carries are cut and new ones are closed as soon as they come, as when a
// desk's network goes; opened again, it carries new connections.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cadastro::test {

class CuttingProxy {
 public:
  // Forwards to the server whose socket folder is `socketFolder`.
  explicit CuttingProxy(const std::string& socketFolder);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  // "host=127.0.0.1 port=N": the start of a connection string through it.
  std::string ConnInfoStart() const;
  void Cut();
  void Open();

 private:
  void Run();

  std::string target_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> cut_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int, int>> pairs_;  // desk side, server side
  std::thread thread_;
};

}  // namespace cadastro::test
