// A network that fails under a desk: a server that stops answering (a
// proxy that keeps the connection open and forwards nothing) and packets
// dropped on the way (nftables, in a network namespace of the test's own).
// Each is reported within 15 s to a desk that posts and noticed by a desk
// that only listens, nothing is lost, and both work again once the way is
// open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "StallingProxy.h"
#include "TcpServer.h"

namespace cadastro {
namespace {

using Clock = std::chrono::steady_clock;
using test::StallingProxy;
using test::TcpServer;

constexpr std::chrono::seconds kReported{15};
// Only against a hang: every wait below ends on what it waits for.
constexpr std::chrono::seconds kAtMost{60};

ServerRowValues Client(const char* name) { return {std::string(name), std::nullopt, std::nullopt}; }

std::string Names(const EngineTable& table) {
  std::string names;
  for (size_t i = 0; i < table.ViewCount(); ++i)
    names += (names.empty() ? "" : " ") + table.Value(table.ViewRow(i), 0).value_or("-");
  return names;
}

// A register on `server`, made as its owner.
void MakeRegister(const TcpServer& server) {
  ServerConnection(server.Super()).Exec("CREATE DATABASE reg OWNER cadastro_admin");
  ServerConnection admin(server.Super() + " user=cadastro_admin dbname=reg");
  InitServerSchema(admin, "cadastro_desk");
}

struct Desk {
  explicit Desk(const std::string& conninfo) : server(conninfo), table(EngineLibrary::Load()) {
    server.Load(table);
    server.Listen();
  }
  ServerRegister server;
  EngineTable table;
};

// `cut(true)` makes the way between the desks at `conninfo` and the server
// fail, `cut(false)` opens it again.
void CheckAFailingWay(const TcpServer& server, const std::string& conninfo, const std::function<void(bool)>& cut) {
  Desk posting(conninfo);
  Desk listening(conninfo);
  posting.server.PostInsert(posting.table, Client("Ana"));
  cut(true);

  Clock::time_point start = Clock::now();
  EXPECT_THROW(posting.server.PostInsert(posting.table, Client("Bia")), EServerUnreachable);
  EXPECT_LT(Clock::now() - start, kReported) << "the post waited too long";

  start = Clock::now();
  bool noticed = false;
  while (!noticed && Clock::now() - start < kAtMost) {
    try {
      listening.server.TakeNotifications();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const EServerUnreachable&) {
      noticed = true;
    }
  }
  EXPECT_TRUE(noticed) << "the listening desk never noticed";
  EXPECT_LT(Clock::now() - start, kReported) << "the listening desk noticed too late";

  cut(false);
  // The same desks go on: the post is taken, and the listening desk hears
  // of it once its connection is made again.
  posting.server.PostInsert(posting.table, Client("Bia"));
  EXPECT_EQ(Names(posting.table), "Ana Bia");
  start = Clock::now();
  while (Clock::now() - start < kAtMost && Names(listening.table) != "Ana Bia") {
    if (listening.server.TakeNotifications()) listening.server.CatchUp(listening.table);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(Names(listening.table), "Ana Bia");
  // Nothing lost, nothing twice.
  Desk fresh(server.As("desk_bia") + " dbname=reg");
  EXPECT_EQ(Names(fresh.table), "Ana Bia");
}

TEST(ServerNetwork, AServerThatStopsAnsweringIsReportedAndTheDeskGoesOn) {
  TcpServer server;
  MakeRegister(server);
  StallingProxy proxy(server.Port());
  CheckAFailingWay(server, server.As("desk_ana", proxy.Port()) + " dbname=reg",
                   [&proxy](bool cut) { proxy.Stall(cut); });
}

// Run only in a network namespace of its own (CMake starts it so, as root),
// where the firewall's rules touch nothing but this test's loopback.
TEST(ServerNetwork, DISABLED_DroppedPacketsAreReportedAndTheDeskGoesOn) {
  if (!std::getenv("CADASTRO_PRIVATE_NETWORK")) GTEST_SKIP() << "not in a network namespace of its own";  // NOLINT
  TcpServer server;
  MakeRegister(server);
  const std::string port = std::to_string(server.Port());
  CheckAFailingWay(server, server.As("desk_ana") + " dbname=reg", [&port](bool cut) {
    const std::string rules =
        cut ? "nft add table inet cadastro_cut && "
              "nft 'add chain inet cadastro_cut out { type filter hook output priority 0 ; }' && "
              "nft add rule inet cadastro_cut out tcp dport " + port + " drop && "
              "nft add rule inet cadastro_cut out tcp sport " + port + " drop"
            : "nft delete table inet cadastro_cut";
    ASSERT_EQ(std::system(rules.c_str()), 0) << rules;  // NOLINT(concurrency-mt-unsafe)
  });
}

}  // namespace
}  // namespace cadastro
