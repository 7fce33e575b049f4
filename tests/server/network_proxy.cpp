// The tests' proxies as a program of their own, for the tests that run the
// real window: `network_proxy stall SERVER_PORT` forwards to that TCP port
// and, stopped, keeps its connections open and forwards nothing;
// `network_proxy cut SOCKET_FOLDER` forwards to the server's Unix socket
// and, stopped, cuts its connections and closes new ones. Either prints the
// port it listens on, stops at SIGUSR1, forwards again at SIGUSR2 and ends
// at SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "CuttingProxy.h"
#include "StallingProxy.h"

int main(int argc, char** argv) {
  const bool stalling = argc == 3 && std::strcmp(argv[1], "stall") == 0;
  const bool cutting = argc == 3 && std::strcmp(argv[1], "cut") == 0;
  if (!stalling && !cutting) {
    std::fprintf(stderr, "usage: %s stall SERVER_PORT | cut SOCKET_FOLDER\n", argv[0]);
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the proxy's thread starts
  std::unique_ptr<cadastro::test::StallingProxy> stall;
  std::unique_ptr<cadastro::test::CuttingProxy> cut;
  std::function<void(bool)> stop;
  if (stalling) {
    stall = std::make_unique<cadastro::test::StallingProxy>(std::atoi(argv[2]));
    std::printf("%d\n", stall->Port());
    stop = [&](bool stopped) { stall->Stall(stopped); };
  } else {
    cut = std::make_unique<cadastro::test::CuttingProxy>(argv[2]);
    const std::string start = cut->ConnInfoStart();
    std::printf("%s\n", start.substr(start.rfind('=') + 1).c_str());
    stop = [&](bool stopped) { stopped ? cut->Cut() : cut->Open(); };
  }
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    sigwait(&signals, &signal);
    if (signal == SIGUSR1) stop(true);
    if (signal == SIGUSR2) stop(false);
    if (signal == SIGTERM || signal == SIGINT) return 0;
  }
}
