/*
 * Sets up a window and a client table, then opens and reads the table for the fixtures built on
 * it. The constructor does not open the table, so a fixture can attach its control or redefine the
 * columns before OpenTableAndShow. That call also records the log's length, from which NewChanges
 * starts.
 */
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

void ClientTableHost::OpenTableAndShow(const std::vector<uint8_t>& packet) {
  if (!packet.empty()) table_->SetData(packet);
  table_->Open();
  // Entries the packet brought along are counted here: if it holds 3, NewChanges describes entries
  // from index 3 on.
  openLog_ = packet.empty() ? 0 : LoggedChanges(*table_);
  host_->show();
  // A failed ASSERT returns from this function only; the caller still runs on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
}

std::string ClientTableHost::Rows() const {
  std::string out;
  const int current = table_->DisplayIndex();
  for (int i = 0; i < table_->DisplayCount(); ++i) {
    if (i) out += ' ';
    const std::string name = table_->DisplayText(i, 0);
    out += i == current ? "[" + name + "]" : name;
  }
  return out;
}

std::string ClientTableHost::NewChanges() const { return DescribeChanges(*table_, openLog_); }

}  // namespace cadastro::test
