#include "NavigatorFixture.h"

#include <QApplication>
#include <QTest>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "Field.h"

namespace cadastro::test {

namespace {

constexpr const char* kShortNames[kNavigateBtnCount] = {"First", "Prior", "Next", "Last", "Insert",
                                                        "Delete", "Edit", "Post", "Cancel", "Refresh"};

}  // namespace

std::string DescribeChanges(const TClientDataSet& table, size_t from) {
  EngineTable stored(EngineLibrary::Load());
  stored.Load(table.Data());
  const EngineApi& api = stored.Api();
  std::string out;
  for (size_t i = from; i < api.ds_log_count(stored.Handle()); ++i) {
    ds_log_entry entry{};
    if (api.ds_get_log(stored.Handle(), i, &entry) != DS_OK) return out + "<unreadable log>";
    if (!out.empty()) out += "; ";
    switch (entry.kind) {
      case DS_LOG_INSERT: out += "+" + RowValues(stored, entry.row); break;
      case DS_LOG_MODIFY:
        out += "~" + RowValues(stored, entry.replaced) + ">" + RowValues(stored, entry.row);
        break;
      case DS_LOG_DELETE: out += "-" + RowValues(stored, entry.row); break;
      default: out += "?"; break;
    }
  }
  return out;
}

NavigatorTest::NavigatorTest() {
  nav_ = new TDBNavigator(Owner());
  nav_->SetName("DBNavigator1");
  nav_->SetBounds(8, 8, 240, 25);
  nav_->SetParentWidget(&Host());
  nav_->SetDataSource(&Source());
}

NavigatorTest::~NavigatorTest() = default;

void NavigatorTest::Show() {
  ShowHost();
  LineEdit().setFocus();
}

void NavigatorTest::Open(const std::vector<ClientRow>& rows) {
  Table().SetData(ClientPacket(rows));
  Table().Open();
  openLog_ = LoggedChanges(Table());
  Show();
}

void NavigatorTest::OpenEmpty() {
  Table().Open();
  openLog_ = 0;
  Show();
}

void NavigatorTest::Click(TNavigateBtn button) {
  QTest::mouseClick(nav_->Button(button), Qt::LeftButton);
}

std::string NavigatorTest::Enabled() const {
  std::string out;
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    if (!nav_->ButtonEnabled(static_cast<TNavigateBtn>(i))) continue;
    if (!out.empty()) out += ' ';
    out += kShortNames[i];
  }
  return out;
}

std::string NavigatorTest::Rows() const {
  std::string out;
  const int current = Table().DisplayIndex();
  for (int i = 0; i < Table().DisplayCount(); ++i) {
    if (i) out += ' ';
    const std::string name = Table().DisplayText(i, 0);
    out += i == current ? "[" + name + "]" : name;
  }
  return out;
}

std::string NavigatorTest::NewChanges() const { return DescribeChanges(Table(), openLog_); }

}  // namespace cadastro::test
