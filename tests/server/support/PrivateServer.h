// Test support: a database of its own on the run's private PostgreSQL server
// (tests/server/private_server.sh, started by the test fixture), holding an
// initialised register. The server's roles: cadastro_admin owns the
// register, desk_ana and desk_bia are desks (role cadastro_desk).
#pragma once

#include <string>

namespace cadastro::test {

// The connection string of the server's superuser, on its own database.
std::string SuperuserConnInfo();

class TestDatabase {
 public:
  // Creates the database (and, unless `initialised` is false, the register
  // in it, as cadastro_admin). Fails the test when the server is not running.
  explicit TestDatabase(bool initialised = true);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The connection string for `user` on this database.
  std::string As(const std::string& user) const;
  std::string Admin() const { return As("cadastro_admin"); }
  const std::string& Name() const { return name_; }
  // The folder of the server's Unix socket (for a proxy in front of it).
  const std::string& SocketFolder() const { return socket_; }

 private:
  std::string socket_;
  std::string name_;
};

}  // namespace cadastro::test
