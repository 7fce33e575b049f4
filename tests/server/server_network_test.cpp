// A network that fails under a desk: a server that stops answering (a
// proxy that keeps the connection open and forwards nothing) and packets
// dropped on the way (nftables, in a network namespace of the test's own).
// Each is reported within 15 s to a desk that posts or connects and noticed
// by a desk that only listens, nothing is lost, and both work again once the
// way is open. And a server's name that takes long to resolve.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerOutbox.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "StallingProxy.h"
#include "TcpServer.h"
#include "ToolRun.h"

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
// fail, `cut(false)` opens it again. The post made meanwhile goes as a
// desk's outbox keeps it, under an identity of its own: its answer lost, it
// may have been taken, so it is sent again under that identity, and taken
// once.
void CheckAFailingWay(const TcpServer& server, const std::string& conninfo, const std::function<void(bool)>& cut) {
  Desk posting(conninfo);
  Desk listening(conninfo);
  posting.server.PostInsert(posting.table, Client("Ana"));
  cut(true);

  const ServerChangeOrigin bia{NewChangeIdentity(), std::nullopt};
  Clock::time_point start = Clock::now();
  EXPECT_THROW(posting.server.PostInsert(posting.table, bia, Client("Bia")), EServerUnreachable);
  EXPECT_LT(Clock::now() - start, kReported) << "the post waited too long";
  std::printf("the post was reported after %.1f s\n",
              std::chrono::duration<double>(Clock::now() - start).count());

  start = Clock::now();
  EXPECT_THROW(ServerConnection{conninfo}, EServerUnreachable);
  EXPECT_LT(Clock::now() - start, kReported) << "connecting waited too long";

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
  posting.server.PostInsert(posting.table, bia, Client("Bia"));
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

// Run only in a network namespace of its own (CMake starts it so, as root,
// with the namespace's own hosts file and resolver), where the firewall's
// rules touch nothing but this test's loopback.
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

// A desk whose server's name takes long to resolve (a resolver that never
// answers): the reconnection resolves it on a thread of its own, so that
// each look for the server's word returns at once, and the desk is back
// once the name resolves again. Run as the test above.
TEST(ServerNetwork, DISABLED_ANameSlowToResolveHoldsNoCaller) {
  const char* hosts = std::getenv("CADASTRO_PRIVATE_HOSTS");
  if (!std::getenv("CADASTRO_PRIVATE_NETWORK") || !hosts) GTEST_SKIP() << "not in a network namespace of its own";
  // The resolver of the namespace's resolv.conf: it takes every question
  // and answers none.
  const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in resolver{};
  resolver.sin_family = AF_INET;
  resolver.sin_port = htons(53);
  resolver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&resolver), sizeof(resolver)), 0);
  TcpServer server;
  MakeRegister(server);
  const std::string named = "127.0.0.1 db.cadastro.test\n";
  const std::string without = test::ReadFile(hosts);
  test::WriteFile(hosts, without + named);
  const std::string conninfo = "host=db.cadastro.test port=" + std::to_string(server.Port()) +
                               " dbname=reg sslmode=verify-ca sslrootcert=" + server.File("ca.crt") + " user=desk_ana";
  Desk desk(conninfo);
  // The name gone from the hosts file, and the desk's connection broken.
  test::WriteFile(hosts, without);
  ServerConnection(server.Super()).Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'desk_ana'");

  const Clock::time_point start = Clock::now();
  Clock::duration longest{};
  while (Clock::now() - start < std::chrono::seconds(4)) {
    const Clock::time_point call = Clock::now();
    try {
      desk.server.TakeNotifications();
    } catch (const EServerError&) {
    }
    longest = std::max(longest, Clock::now() - call);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(longest, std::chrono::seconds(5)) << "a look for the server's word waited for the resolver";

  test::WriteFile(hosts, without + named);
  bool back = false;
  while (!back && Clock::now() - start < kAtMost) {
    try {
      back = desk.server.TakeNotifications();
    } catch (const EServerError&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back) << "the desk did not connect again once the name resolved";
  close(silent);
}

}  // namespace
}  // namespace cadastro
