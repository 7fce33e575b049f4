/*
 * Creates a database for the lifetime of one object and drops it at the end. Both steps go through
 * a superuser connection to the database postgres, since a database cannot be dropped from a
 * connection to itself. The register is set up over a second connection, as the owner.
 */
#include "PrivateServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "ServerConnection.h"
#include "ServerSchema.h"

namespace cadastro::test {
namespace {

std::string Folder() {
  const char* folder = std::getenv("CADASTRO_TEST_SERVER");
  if (!folder) throw std::runtime_error("CADASTRO_TEST_SERVER is not set: run the test through ctest");
  return folder;
}

}  // namespace

std::string SuperuserConnInfo() { return "host=" + Folder() + "/s dbname=postgres user=postgres"; }

TestDatabase::TestDatabase(bool initialised) : socket_(Folder() + "/s") {
  static std::atomic<int> counter{0};
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test programs running side by side apart, the counter the objects within
  // one: process 4321 makes t4321_0, then t4321_1.
  name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  (void)info;
  ServerConnection super("host=" + socket_ + " dbname=postgres user=postgres");
  // A database name is an identifier, which no parameter can carry: this one
  // is made of letters and digits only.
  super.Exec(("CREATE DATABASE " + name_ + " OWNER cadastro_admin").c_str());
  if (initialised) {
    ServerConnection admin(Admin());
    InitServerSchema(admin, "cadastro_desk");
  }
}

TestDatabase::~TestDatabase() {
  try {
    ServerConnection super("host=" + socket_ + " dbname=postgres user=postgres");
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    super.Exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
  } catch (...) {
  }
}

std::string TestDatabase::As(const std::string& user) const {
  return "host=" + socket_ + " dbname=" + name_ + " user=" + user;
}

}  // namespace cadastro::test
