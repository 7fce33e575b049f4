// The stalling proxy as a program of its own, for the tests that run the
// real window: stalling_proxy SERVER_PORT prints the port it listens on,
// stops forwarding at SIGUSR1, forwards again at SIGUSR2 and ends at
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "StallingProxy.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SERVER_PORT\n", argv[0]);
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the proxy's thread starts
  cadastro::test::StallingProxy proxy(std::atoi(argv[1]));
  std::printf("%d\n", proxy.Port());
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    sigwait(&signals, &signal);
    if (signal == SIGUSR1) proxy.Stall(true);
    if (signal == SIGUSR2) proxy.Stall(false);
    if (signal == SIGTERM || signal == SIGINT) return 0;
  }
}
