// Test support: a PostgreSQL server of the test's own that takes TCP on
// loopback, over TLS (private_server.sh start-tcp), for what a Unix socket
// cannot show: certificates, passwords, a network that fails. Started in the
// constructor, stopped in the destructor.
#pragma once

#include <string>

namespace cadastro::test {

class TcpServer {
 public:
  TcpServer();
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  int Port() const { return port_; }
  // A file of the server's folder: ca.crt, other-ca.crt, password.
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  // The connection string for `user` on database postgres, over TLS checked
  // against the run's authority, at `port` (the server's own by default).
  std::string As(const std::string& user, int port = 0) const;
  // The superuser's connection, through the server's socket.
  std::string Super() const;

 private:
  std::string folder_;
  int port_ = 0;
};

}  // namespace cadastro::test
