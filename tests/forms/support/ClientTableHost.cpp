#include "ClientTableHost.h"

#include <gtest/gtest.h>

#include <QTest>

#include "ClientRows.h"

namespace cadastro::test {

ClientTableHost::ClientTableHost() {
  host_ = std::make_unique<QWidget>();
  host_->resize(574, 207);
  lineEdit_ = new QLineEdit(host_.get());
  lineEdit_->setGeometry(344, 8, 209, 21);

  owner_ = std::make_unique<TComponent>(nullptr);
  table_ = new TClientDataSet(owner_.get());
  table_->SetName("ClientDataSet1");
  DefineClientColumns(*table_);
  source_ = new TDataSource(owner_.get());
  source_->SetName("DataSource1");
  source_->SetDataSet(table_);
}

ClientTableHost::~ClientTableHost() {
  owner_.reset();
  host_.reset();
}

void ClientTableHost::ShowHost() {
  host_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
}

}  // namespace cadastro::test
