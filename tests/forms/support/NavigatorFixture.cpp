/*
 * Puts a navigator on the host's window and opens its table with or without rows. Each opening
 * moves the focus to the line edit, a click goes to the chosen button's own widget, and Enabled
 * reads the buttons back as short names.
 */
#include "NavigatorFixture.h"

#include <QApplication>
#include <QTest>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "Field.h"

namespace cadastro::test {

namespace {

// Enabled() indexes this by the numeric value of TNavigateBtn, so the order here must follow that
// enum.
constexpr const char* kShortNames[kNavigateBtnCount] = {"First", "Prior", "Next", "Last", "Insert",
                                                        "Delete", "Edit", "Post", "Cancel", "Refresh"};

}  // namespace

NavigatorTest::NavigatorTest() {
  nav_ = new TDBNavigator(Owner());
  nav_->SetName("DBNavigator1");
  nav_->SetBounds(8, 8, 240, 25);
  nav_->SetParentWidget(&Host());
  nav_->SetDataSource(&Source());
}

NavigatorTest::~NavigatorTest() = default;

void NavigatorTest::Open(const std::vector<ClientRow>& rows) {
  OpenTableAndShow(ClientPacket(rows));
  LineEdit().setFocus();
}

void NavigatorTest::OpenEmpty() {
  OpenTableAndShow({});
  LineEdit().setFocus();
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

}  // namespace cadastro::test
