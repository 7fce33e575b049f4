// One desk of the server benchmark: loads the register as a window does,
// then posts COUNT changes one after the other as the window posts them
// (every other one a new client, the others a change of one cell of a
// client that other desks may be changing too), and prints the round trip of
// each post in microseconds, one a line. Each change carries a text of its
// own, "dDESK-N", so that the log can be checked for every change once.
//
//   server_desk_bench CONNINFO DESK COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "ServerRegister.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CONNINFO DESK COUNT\n", argv[0]);
    return 2;
  }
  using namespace cadastro;
  const std::string desk = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  try {
    ServerRegister server(argv[1]);
    EngineTable table(EngineLibrary::Load());
    server.Load(table);
    std::vector<long> micros;
    micros.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
      const std::string mark = "d" + desk + "-" + std::to_string(i);
      const auto start = std::chrono::steady_clock::now();
      if (i % 2 == 0 || table.ViewCount() == 0) {
        server.PostInsert(table, {mark, std::string("Rua do Posto ") + desk, std::nullopt});
      } else {
        // Clients near the start of the view: the desks meet on them.
        const size_t position = static_cast<size_t>(i * 7919) % std::min<size_t>(table.ViewCount(), 50);
        const ds_row row = table.ViewRow(position);
        ServerRowValues values;
        for (int c = 0; c < 3; ++c) values.push_back(table.Value(row, c));
        values[2] = mark;
        server.PostModify(table, row, values, {false, false, true});
      }
      micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
    }
    for (long m : micros) std::printf("%ld\n", m);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "desk %s: %s\n", desk.c_str(), e.what());
    return 1;
  }
  EngineLibrary::Unload();
  return 0;
}
