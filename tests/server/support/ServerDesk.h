// Test support: a desk on the private server (its own connection and copy of
// the register) and the register rendered to short strings for comparison.
#pragma once

#include <optional>
#include <string>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "ServerConnection.h"
#include "ServerRegister.h"

namespace cadastro::test {

// The current clients, in stored order: "Ana|Rua 1|Rio; Bia|-|Natal" (- for null).
std::string Clients(const EngineTable& table);

// The change log: "+0 ~1<0 x1" (insert, modify new<replaced, delete).
std::string Log(const EngineTable& table);

inline ServerRowValues Row(const char* a, const char* b, const char* c) {
  auto v = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
  return {v(a), v(b), v(c)};
}

// The server's current clients as another desk loads them, rendered as
// Clients renders a table.
std::string ClientsOnServer(const std::string& conninfo);

// The server's message for `sql`, or "" when it was done.
std::string Refusal(ServerConnection& connection, const std::string& sql);

// A desk: its own connection and its copy of the register, loaded.
struct Desk {
  explicit Desk(const std::string& conninfo) : server(conninfo), table(EngineLibrary::Load()) {
    server.Load(table);
  }
  ServerRegister server;
  EngineTable table;
};

}  // namespace cadastro::test
