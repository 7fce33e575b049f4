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
  for (size_t i = from; i < api.log_count(stored.Handle()); ++i) {
    ds_log_entry entry{};
    if (api.get_log(stored.Handle(), i, &entry) != DS_OK) return out + "<unreadable log>";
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
  host_ = std::make_unique<QWidget>();
  host_->resize(574, 207);
  focusBox_ = new QLineEdit(host_.get());
  focusBox_->setGeometry(344, 8, 209, 21);

  owner_ = std::make_unique<TComponent>(nullptr);
  table_ = new TClientDataSet(owner_.get());
  table_->SetName("ClientDataSet1");
  DefineClientColumns(*table_);
  source_ = new TDataSource(owner_.get());
  source_->SetName("DataSource1");
  source_->SetDataSet(table_);
  nav_ = new TDBNavigator(owner_.get());
  nav_->SetName("DBNavigator1");
  nav_->SetBounds(8, 8, 240, 25);
  nav_->SetParentWidget(host_.get());
  nav_->SetDataSource(source_);
}

NavigatorTest::~NavigatorTest() {
  // The components first: the navigator's widget lives inside the host.
  owner_.reset();
  host_.reset();
}

void NavigatorTest::Show() {
  host_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  host_->activateWindow();
  focusBox_->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
}

void NavigatorTest::Open(const std::vector<ClientRow>& rows) {
  table_->SetData(ClientPacket(rows));
  table_->Open();
  openLog_ = LoggedChanges(*table_);
  Show();
}

void NavigatorTest::OpenEmpty() {
  table_->Open();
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
  const int current = table_->DisplayIndex();
  for (int i = 0; i < table_->DisplayCount(); ++i) {
    if (i) out += ' ';
    const std::string name = table_->DisplayText(i, 0);
    out += i == current ? "[" + name + "]" : name;
  }
  return out;
}

std::string NavigatorTest::NewChanges() const { return DescribeChanges(*table_, openLog_); }

}  // namespace cadastro::test
