// A navigator bound through a data source to a client table of the three
// client columns, inside a plain shown window that also holds a line edit to
// keep the keyboard focus. The table opens from a packet made through the
// data layer, as the program's table opens from its data.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "ClientRows.h"
#include "ClientTableHost.h"
#include "Component.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "NavigatorModal.h"

namespace cadastro::test {

class NavigatorTest : public ::testing::Test, public ClientTableHost {
 public:
  NavigatorTest();
  ~NavigatorTest() override;

  // Opens the table on `rows`; the cursor stands on the first row.
  void Open(const std::vector<ClientRow>& rows);
  // Opens a table with the three columns, no rows and an empty change log.
  void OpenEmpty();

  // A left-button click on the button, with the real mouse events.
  void Click(TNavigateBtn button);

  // The enabled buttons, left to right: "First Prior Next Last Insert ...".
  std::string Enabled() const;

  TDBNavigator& Nav() const { return *nav_; }
  QLineEdit& FocusBox() const { return LineEdit(); }

 private:
  ModalWatchdog watchdog_;
  TDBNavigator* nav_ = nullptr;
};

}  // namespace cadastro::test
