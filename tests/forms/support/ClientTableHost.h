// The setting of a data-aware control under test: a plain window of the
// register's size holding a line edit where the search box sits, and a client
// table of the three client columns with its data source, both owned by one
// component; the table's opening and what a test reads of its rows and its
// change log. The fixture adds the control itself.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "Component.h"
#include "DataSource.h"

namespace cadastro::test {

class ClientTableHost {
 public:
  ClientTableHost();
  // The components first: the control's widget lives inside the window.
  ~ClientTableHost();

  TClientDataSet& Table() const { return *table_; }
  TDataSource& Source() const { return *source_; }
  QWidget& Host() const { return *host_; }
  QLineEdit& LineEdit() const { return *lineEdit_; }

  // The Nome of every row the controls show, the current one in brackets:
  // "Ana [Bia] Caio". A new row without a name shows as "[]".
  std::string Rows() const;
  // The change log entries added since the table opened (see DescribeChanges).
  std::string NewChanges() const;

 protected:
  TComponent* Owner() const { return owner_.get(); }
  // Opens the table from `packet`, or with no data (its defined columns, no
  // rows, an empty change log) when `packet` is empty, then shows the window
  // and waits until it is exposed and active.
  void OpenTableAndShow(const std::vector<uint8_t>& packet);

 private:
  std::unique_ptr<QWidget> host_;
  QLineEdit* lineEdit_ = nullptr;
  std::unique_ptr<TComponent> owner_;
  TClientDataSet* table_ = nullptr;
  TDataSource* source_ = nullptr;
  size_t openLog_ = 0;  // change log entries when the table opened
};

}  // namespace cadastro::test
