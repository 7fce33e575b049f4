// Ending the program normally keeps the work typed into the grid: a row in
// edit or insert that the user changed is posted first, the cell's pending
// text included, whether the window is closed or the system asks the
// program to end. An untouched new row is dropped; a refused post keeps a
// closed window open once.
#include <gtest/gtest.h>
#include <signal.h>

#include <QTimer>
#include <QWidget>
#include <fstream>
#include <functional>
#include <sstream>

#include "DataLink.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class CloseTest : public WindowTest {
 public:
  // Runs the loop, making `close` happen as its first turn.
  void RunAndEnd(const std::function<void()>& close) {
    QTimer::singleShot(0, close);
    App().Run();
  }
  void CloseWindow() { W().Widget()->close(); }
};

TEST_F(CloseTest, TypedWorkIsPostedAtEveryNormalEnd) {
  struct Way {
    const char* what;
    std::function<void(CloseTest&)> end;
  };
  const Way ways[] = {
      {"the window closed", [](CloseTest& t) { t.CloseWindow(); }},
      {"SIGTERM", [](CloseTest&) { raise(SIGTERM); }},
      {"SIGHUP", [](CloseTest&) { raise(SIGHUP); }},
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string client = "Novo" + std::to_string(++n), city = "Faro" + std::to_string(n);
    Create();
    App().Initialize();
    // A whole new client, its last cell still in the edit box.
    Key(Qt::Key_Insert);
    Type(QString::fromStdString(client));
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    Type(QString::fromStdString(city));
    ASSERT_EQ(Table().State(), TDataSetState::dsInsert);
    RunAndEnd([&] { way.end(*this); });
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
    Destroy();
    const std::string file = FileText(InFolder("cadastro.xml"));
    EXPECT_NE(file.find(client), std::string::npos) << "the new row was not written";
    EXPECT_NE(file.find(city), std::string::npos) << "the pending cell text was not written";
  }
}

TEST_F(CloseTest, AChangedCityIsPostedAndAnUntouchedNewRowIsDropped) {
  Create();
  Key(Qt::Key_End);  // the last column: Cidade
  Type("Tavira");
  RunAndEnd([this] { CloseWindow(); });
  Destroy();
  EXPECT_NE(FileText(InFolder("cadastro.xml")).find("Tavira"), std::string::npos);

  ASSERT_EQ(remove(InFolder("cadastro.xml").c_str()), 0);
  Create();
  Key(Qt::Key_Insert);
  ASSERT_EQ(Table().State(), TDataSetState::dsInsert);
  RunAndEnd([this] { CloseWindow(); });
  EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
  Destroy();
  std::ifstream none(InFolder("cadastro.xml"));
  EXPECT_FALSE(none.good()) << "nothing changed, yet the file was written";
}

// Refuses every post while `fail` is set, as a value rule would.
class RefusingLink : public TDataLink {
 public:
  bool fail = true;

 protected:
  void UpdateData() override {
    if (fail) throw EDatabaseError("ClientDataSet1: refused");
  }
};

TEST_F(CloseTest, ARefusedPostIsShownAndKeepsTheWindowOpenOnceTheNextCloseDropsTheRow) {
  Create();
  RefusingLink link;
  link.SetDataSource(W().DataSource1);
  Key(Qt::Key_Insert);
  Type("Recusado");
  {
    ErrorBoxes boxes;
    bool stillOpen = false;
    RunAndEnd([&] {
      CloseWindow();
      stillOpen = !App().Terminated() && W().Visible() && Table().State() == TDataSetState::dsInsert;
      CloseWindow();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ClientDataSet1: refused."});
  }
  EXPECT_TRUE(App().Terminated());
  link.SetDataSource(nullptr);
  Destroy();
  std::ifstream none(InFolder("cadastro.xml"));
  EXPECT_FALSE(none.good()) << "the refused row was written";
}

TEST_F(CloseTest, WhenTheSystemEndsTheProgramARefusedRowIsDroppedWithoutABox) {
  Create();
  App().Initialize();
  AddNames("Posta");
  RefusingLink link;
  link.SetDataSource(W().DataSource1);
  Key(Qt::Key_Insert);
  Type("Recusado");
  ErrorBoxes boxes;
  RunAndEnd([] { raise(SIGTERM); });
  EXPECT_TRUE(App().Terminated());
  EXPECT_TRUE(boxes.Texts().empty());
  link.SetDataSource(nullptr);
  Destroy();
  const std::string file = FileText(InFolder("cadastro.xml"));
  EXPECT_NE(file.find("Posta"), std::string::npos) << "the posted work was not written";
  EXPECT_EQ(file.find("Recusado"), std::string::npos);
}

}  // namespace
}  // namespace cadastro::test
