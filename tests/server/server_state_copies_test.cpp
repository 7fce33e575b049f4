// A desk's whole-register copies in the user's state folder, written by a
// window that closed with a row never posted while its network was down: a
// client erased on the server leaves them once the desk talks to the server
// again (a window opening or catching up, send, push), their other changes
// still pushable; a copy of another register, or another user's file, is
// left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "CuttingProxy.h"
#include "DeskTable.h"
#include "Exceptions.h"
#include "Field.h"
#include "PrivateServer.h"
#include "ServerDesk.h"
#include "StateFolderForTest.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::DeskTable;
using test::RunToolWith;
using test::TestDatabase;
using test::ToolResult;

void Type(TClientDataSet& ds, const char* field, const std::string& text) { ds.FieldByName(field)->SetAsString(text); }

void Add(TClientDataSet& ds, const std::string& nome, const std::string& emdereco, const std::string& cidade) {
  ds.Append();
  Type(ds, "Nome", nome);
  Type(ds, "Emdereco", emdereco);
  Type(ds, "Cidade", cidade);
  ds.Post();
}

// Closes a window whose row is still being changed: the path of the copy
// of the register it keeps in the state folder.
std::string CloseUnposted(DeskTable& desk) {
  try {
    desk.Close();
  } catch (const ESavedAside& e) {
    return e.SideFile();
  }
  ADD_FAILURE() << "the window closed without keeping its unposted row";
  return "";
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// How the desk next talks to the server, the owner's erasure (`erase`) made
// before or while it does; what the user is told.
struct Talk {
  const char* what;
  std::function<std::string(const std::string& desk, const std::string& pushed, const std::function<void()>& erase)>
      run;
};

// Looks at the server's word until the window has something to tell (at
// most 20 s).
std::string NoticeOnceCaughtUp(TClientDataSet& window) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string notice;
  while (notice.empty() && std::chrono::steady_clock::now() < end) {
    window.ReceiveAnnouncedChanges();
    notice = window.TakeStoreNotice();
    if (notice.empty()) usleep(20000);
  }
  return notice;
}

TEST(ServerStateCopies, AnErasedClientLeavesTheDesksCopiesOfItsRegister) {
  const std::vector<std::string> secrets = {"Sigrid Sigilo", "Rua Oculta 7", "Xiririca", "Vila Escondida"};
  const Talk talks[] = {
      {"a window opens",
       [](const std::string& desk, const std::string&, const std::function<void()>& erase) {
         erase();
         DeskTable window(desk);
         return window->TakeStoreNotice();
       }},
      {"an open window catches up",
       [](const std::string& desk, const std::string&, const std::function<void()>& erase) {
         DeskTable window(desk);
         erase();
         return NoticeOnceCaughtUp(*window);
       }},
      {"send",
       [](const std::string& desk, const std::string&, const std::function<void()>& erase) {
         erase();
         return RunToolWith({"--server", desk, "send"}).err;
       }},
      {"push",
       [](const std::string& desk, const std::string& pushed, const std::function<void()>& erase) {
         erase();
         const ToolResult push = RunToolWith({"--server", desk, "push", pushed});
         EXPECT_EQ(push.status, 0) << push.err;
         EXPECT_NE(push.out.find("Sent 1 change from "), std::string::npos) << push.out;
         return push.err;
       }},
  };
  for (const Talk& talk : talks) {
    SCOPED_TRACE(talk.what);
    TestDatabase db;
    TestDatabase otherRegister;
    test::StateFolderForTest state;
    test::CuttingProxy proxy(db.SocketFolder());
    const std::string desk = proxy.ConnInfoStart() + " dbname=" + db.Name() + " user=desk_ana";

    // Two windows of the register, a third of another one holding a client
    // of the same name at the same stored row; each closes with a row
    // unposted, the first two while the network is down.
    std::string newClientCopy, erasedClientCopy, otherCopy;
    {
      DeskTable adding(desk);
      Add(*adding, secrets[0], secrets[1], secrets[2]);
      Add(*adding, "Bia", "Rua B", "Natal");
      DeskTable changing(desk);
      DeskTable other(otherRegister.As("desk_ana"));
      Add(*other, secrets[0], secrets[1], secrets[2]);
      proxy.Cut();
      adding->Append();
      Type(*adding, "Nome", "Caio");
      newClientCopy = CloseUnposted(adding);
      changing->First();
      changing->Edit();
      Type(*changing, "Cidade", secrets[3]);
      erasedClientCopy = CloseUnposted(changing);
      other->Append();
      Type(*other, "Nome", "Dora");
      otherCopy = CloseUnposted(other);
    }
    ASSERT_NE(newClientCopy, "");
    ASSERT_NE(erasedClientCopy, "");
    ASSERT_NE(otherCopy, "");
    const std::string otherBefore = test::ReadFile(otherCopy);
    // Another user's file in the state folder, a copy of this register too
    // (made where the test may hand a file to another user).
    const std::string othersFile = state.Path() + "/cadastro-de-outro.xml";
    const std::string othersBefore = test::ReadFile(erasedClientCopy);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
      test::WriteFile(othersFile, othersBefore);
      ASSERT_EQ(chown(othersFile.c_str(), 65534, 65534), 0);
    }
    for (const std::string& copy : {newClientCopy, erasedClientCopy})
      ASSERT_NE(test::ReadFile(copy).find(secrets[0]), std::string::npos) << copy;

    proxy.Open();
    const std::string told = talk.run(desk, newClientCopy, [&] {
      // The owner is another user of the machine, with a state folder of
      // its own.
      const test::StateFolderForTest owners;
      const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
      ASSERT_EQ(erased.status, 0) << erased.err;
    });
    EXPECT_NE(told.find(secrets[0] + ": the client was erased on request; its kept change is removed."),
              std::string::npos)
        << told;

    for (const std::string& copy : {newClientCopy, erasedClientCopy}) {
      const std::string bytes = test::ReadFile(copy);
      for (const std::string& text : secrets) EXPECT_EQ(bytes.find(text), std::string::npos) << copy << ": " << text;
      EXPECT_NE(bytes.find("Bia"), std::string::npos) << copy;
      EXPECT_EQ(ModeOf(copy), 0600u) << copy;
    }
    EXPECT_EQ(test::ReadFile(otherCopy), otherBefore);
    if (asRoot) {
      EXPECT_EQ(test::ReadFile(othersFile), othersBefore);
    }

    // The copies push as before: the new client once, the dropped change
    // never; the client's deletion the copy records is the server's already.
    if (std::string(talk.what) != "push") {
      const ToolResult pushed = RunToolWith({"--server", desk, "push", newClientCopy});
      EXPECT_EQ(pushed.status, 0) << pushed.err;
      EXPECT_NE(pushed.out.find("Sent 1 change from "), std::string::npos) << pushed.out;
    }
    const ToolResult dropped = RunToolWith({"--server", desk, "push", erasedClientCopy});
    EXPECT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(dropped.out.find("Sent "), std::string::npos) << dropped.out;
    EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Bia|Rua B|Natal; Caio|-|-");
  }
}

// The owner's erasure reaches the owner's own copies of the register in
// its state folder at once: a copy pulled there holds nothing of the client
// once the erase has ended.
TEST(ServerStateCopies, TheOwnersErasureLeavesTheOwnersOwnCopies) {
  TestDatabase db;
  const test::StateFolderForTest state;
  {
    DeskTable desk(db.As("desk_ana"));
    Add(*desk, "Sigrid Sigilo", "Rua Oculta", "Xiririca");
    Add(*desk, "Bia", "Rua B", "Natal");
  }
  std::filesystem::create_directories(state.Path());
  const std::string copy = state.Path() + "/copia.xml";
  ASSERT_EQ(RunToolWith({"--server", db.Admin(), "pull", "-o", copy}).status, 0);
  ASSERT_NE(test::ReadFile(copy).find("Rua Oculta"), std::string::npos);

  const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
  ASSERT_EQ(erased.status, 0) << erased.err;
  const std::string bytes = test::ReadFile(copy);
  for (const char* text : {"Sigrid", "Rua Oculta", "Xiririca"}) EXPECT_EQ(bytes.find(text), std::string::npos) << text;
  EXPECT_NE(bytes.find("Bia"), std::string::npos);
}

}  // namespace
}  // namespace cadastro
