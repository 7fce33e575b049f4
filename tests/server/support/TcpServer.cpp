/*
 * Runs the server script to start and stop a PostgreSQL server in a scratch folder, and builds
 * connection strings from the files the script leaves there.
 */
#include "TcpServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace cadastro::test {
namespace {

std::string Script() { return CADASTRO_SERVER_SCRIPT; }

std::string Run(const std::string& action, const std::string& folder) {
  return "bash '" + Script() + "' " + action + " '" + folder + "'";
}

}  // namespace

TcpServer::TcpServer() {
  char pattern[] = "/tmp/cadastro-tcp.XXXXXX";
  // mkdtemp writes the folder's real name over the X's in pattern.
  if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
  folder_ = std::string(pattern) + "/pg";
  if (std::system(Run("start-tcp", folder_).c_str()) != 0)  // NOLINT(concurrency-mt-unsafe)
    throw std::runtime_error("the TCP server did not start");
  std::ifstream port(folder_ + "/port");
  port >> port_;
}

TcpServer::~TcpServer() {
  // Cuts off "/pg" to get the scratch folder, which rmdir removes only if it is empty by then.
  const std::string parent = folder_.substr(0, folder_.rfind('/'));
  (void)std::system(Run("stop", folder_).c_str());  // NOLINT(concurrency-mt-unsafe)
  rmdir(parent.c_str());
}

std::string TcpServer::As(const std::string& user, int port) const {
  // verify-full checks the certificate against the name in host, while hostaddr gives the address
  // to connect to without a lookup.
  return "host=localhost hostaddr=127.0.0.1 port=" + std::to_string(port ? port : port_) +
         " dbname=postgres sslmode=verify-full sslrootcert=" + File("ca.crt") + " user=" + user;
}

std::string TcpServer::Super() const {
  std::ifstream conninfo(folder_ + "/conninfo");
  std::string line;
  std::getline(conninfo, line);
  return line;
}

}  // namespace cadastro::test
