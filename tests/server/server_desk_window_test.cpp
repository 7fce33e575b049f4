// The register window on a real PostgreSQL server with its change watcher,
// while other desks change the register: a row asked about in the delete
// confirmation stays put while the question is open and is the one the
// answer acts on; an error in taking other desks' changes in is shown in
// the error box and leaves the window sound and still listening.
#include <gtest/gtest.h>
#include <poll.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "Field.h"
#include "PrivateServer.h"
#include "RegisterStoreChoice.h"
#include "ServerConnection.h"
#include "ServerDeskSeams.h"
#include "ServerErasure.h"
#include "ServerRegister.h"
#include "ServerWatch.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

// Another desk, as its own connection to the register.
class OtherDesk {
 public:
  explicit OtherDesk(const std::string& conninfo) : server_(conninfo), table_(EngineLibrary::Load()) {
    server_.Load(table_);
  }
  void Add(const std::string& nome) { server_.PostInsert(table_, {nome, std::nullopt, std::nullopt}); }
  void Delete(const std::string& nome) {
    server_.CatchUp(table_);
    for (size_t i = 0; i < table_.ViewCount(); ++i)
      if (table_.Value(table_.ViewRow(i), 0) == nome) {
        server_.PostDelete(table_, table_.ViewRow(i));
        return;
      }
    ADD_FAILURE() << "no client " << nome << " at the other desk";
  }
  // The server's clients by name: "Ana Caio".
  std::string Names() {
    server_.CatchUp(table_);
    std::string names;
    for (size_t i = 0; i < table_.ViewCount(); ++i)
      names += (names.empty() ? "" : " ") + table_.Value(table_.ViewRow(i), 0).value_or("-");
    return names;
  }

 private:
  ServerRegister server_;
  EngineTable table_;
};

class DeskWindowTest : public WindowTest {
 public:
  ~DeskWindowTest() override {
    watch_.reset();
    Destroy();
    DeskSeams() = ServerDeskSeams{};
  }

  // A fresh register holding `names`, and the window (desk Ana) on it with
  // the watcher the program starts.
  void OpenOn(const std::vector<std::string>& names) {
    watch_.reset();
    Destroy();
    db_ = std::make_unique<TestDatabase>();
    bia_ = std::make_unique<OtherDesk>(db_->As("desk_bia"));
    for (const std::string& name : names) bia_->Add(name);
    ChooseRegisterStores(ServerStores(db_->As("desk_ana")));
    Create();
    ChooseRegisterStores(FileStores());
    watch_ = std::make_unique<ServerWatch>(W());
  }
  OtherDesk& Bia() { return *bia_; }
  const TestDatabase& Db() const { return *db_; }

  // Runs the event loop until `done` holds, at most 20 s.
  static bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 20000) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // Waits until the server has told the window's table of a change; the
  // word stays on the connection for the table to take.
  void WaitForWord() {
    pollfd watched{Table().AnnouncementSocket(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 20000), 1) << "the server told nothing within 20 s";
  }

  // Lets the event loop run well beyond the watcher's period. Qt fires due
  // timers in the order of their deadlines, so the watcher has looked at the
  // connection at least once before this returns.
  static void LetTheWatcherLook() {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<OtherDesk> bia_;
  std::unique_ptr<ServerWatch> watch_;
};

// Runs `during` once the delete confirmation is up, then clicks its OK.
void WhileConfirming(std::function<void()> during) {
  auto poll = std::make_shared<std::function<void(int)>>();
  *poll = [during, poll](int triesLeft) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog->isVisible() && dialog->objectName() == "ConfirmDialog") {
      during();
      if (auto* ok = dialog->findChild<QPushButton*>("ok")) ok->click();
      *poll = nullptr;
      return;
    }
    if (triesLeft > 0) QTimer::singleShot(10, [poll, triesLeft] { (*poll)(triesLeft - 1); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(2000); });
}

TEST_F(DeskWindowTest, AConfirmedDeleteActsOnTheClientAskedAbout) {
  // Desk Bia deletes Bia while Ana's confirmation of that delete is open:
  // the grid stays as Ana saw it, and her answer deletes nothing else.
  struct Way {
    const char* what;
    std::function<void(DeskWindowTest&)> ask;
  };
  const Way ways[] = {
      {"the navigator's Delete", [](DeskWindowTest& t) { t.ClickButton(nbDelete); }},
      {"Ctrl+Delete in the grid", [](DeskWindowTest& t) { t.Key(Qt::Key_Delete, Qt::ControlModifier); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    OpenOn({"Ana", "Bia", "Caio"});
    ClickGridCell(0, 1);
    ASSERT_EQ(Rows(), "Ana [Bia] Caio");
    ErrorBoxes boxes;
    std::string shownWhileAsking;
    WhileConfirming([&] {
      Bia().Delete("Bia");
      WaitForWord();
      LetTheWatcherLook();
      shownWhileAsking = Rows();
    });
    way.ask(*this);
    EXPECT_EQ(shownWhileAsking, "Ana [Bia] Caio");
    EXPECT_TRUE(RunUntil([&] { return !boxes.Texts().empty(); })) << "no word that the client is gone";
    if (!boxes.Texts().empty()) {
      EXPECT_NE(boxes.Texts().front().find("deleted at another desk"), std::string::npos) << boxes.Texts().front();
    }
    EXPECT_EQ(Bia().Names(), "Ana Caio");
    EXPECT_EQ(Rows(), "Ana [Caio]");
  }
}

TEST_F(DeskWindowTest, AnErrorInTakingChangesInIsShownAndTheWindowStaysSound) {
  OpenOn({"Ana", "Bia", "Caio"});
  Table().Last();
  ErrorBoxes boxes;
  auto thrown = std::make_shared<bool>(false);
  DeskSeams().afterReplay = [thrown] {
    if (*thrown) return;
    *thrown = true;
    throw std::runtime_error("replay failed");
  };
  // The replay takes the current, last client away before it throws.
  Bia().Delete("Caio");
  ASSERT_TRUE(RunUntil([&] { return !boxes.Texts().empty(); })) << "no error box";
  EXPECT_EQ(boxes.Texts().front(), "replay failed.");
  EXPECT_EQ(Rows(), "Ana [Bia]");
  // And the watcher still takes other desks' changes in.
  Bia().Add("Davi");
  EXPECT_TRUE(RunUntil([&] { return Rows() == "Ana [Bia] Davi"; })) << Rows();
  EXPECT_EQ(boxes.Texts().size(), 1u);
}

// The owner erases a client while the window shows it, found by a search,
// or while the window is changing it: the window drops it within the
// watcher's look, and a change of it is refused at its post, not sent.
TEST_F(DeskWindowTest, AClientErasedOnTheServerLeavesTheWindow) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "editing the client" : "browsing");
    OpenOn({"Ana", "Sigrid Sigilo", "Caio"});
    ErrorBoxes boxes;
    if (editing) {
      ClickGridCell(0, 1);
      Table().Edit();
      Table().FieldByName("Emdereco")->SetAsString("Rua Nova");
    } else {
      ClickSearchBox();
      Type("sig");
      ASSERT_TRUE(RunUntil([&] { return Rows() == "[Sigrid Sigilo]"; })) << Rows();
    }
    {
      ServerConnection admin(Db().Admin());
      EraseServerClient(admin, 1);
    }
    if (editing) {
      ClickButton(nbPost);
      ASSERT_TRUE(RunUntil([&] { return !boxes.Texts().empty(); })) << "no word at the post";
      EXPECT_NE(boxes.Texts().front().find(kClientErasedMessage), std::string::npos) << boxes.Texts().front();
      Table().Cancel();
      EXPECT_TRUE(RunUntil([&] { return Rows() == "[Ana] Caio" || Rows() == "Ana [Caio]"; })) << Rows();
      // Nothing of the change reached the server.
      EXPECT_EQ(Bia().Names(), "Ana Caio");
      ServerConnection bia(Db().As("desk_bia"));
      EXPECT_EQ(bia.Exec("SELECT count(*) FROM cadastro.rows WHERE emdereco = 'Rua Nova'").Text(0, 0), "0");
    } else {
      EXPECT_TRUE(RunUntil([&] { return Rows().empty(); })) << Rows();
      EXPECT_TRUE(boxes.Texts().empty());
    }
  }
}

}  // namespace
}  // namespace cadastro::test
