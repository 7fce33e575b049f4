// The load of a desk at the window's start, without the window: the whole
// register read from the server into an engine table (two binary COPYs,
// one packet, one ds_load). Prints the seconds it took and the clients.
//
//   server_load_bench CONNINFO
#include <chrono>
#include <cstdio>
#include <exception>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "ServerRegister.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONNINFO\n", argv[0]);
    return 2;
  }
  using namespace cadastro;
  try {
    const auto start = std::chrono::steady_clock::now();
    ServerRegister server(argv[1]);
    EngineTable table(EngineLibrary::Load());
    server.Load(table);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %zu\n", seconds, table.ViewCount());
    // The process ends here, as the window's would not: the table's memory
    // goes back with the process.
    EngineLibrary::LeaveTablesToProcessEnd();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
