// The setting of a data-aware control under test: a plain window of the
// register's size holding a line edit where the search box sits, and a client
// table of the three client columns with its data source, both owned by one
// component. The fixture adds the control itself.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <memory>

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

 protected:
  TComponent* Owner() const { return owner_.get(); }
  // Shows the window and waits until it is exposed and active.
  void ShowHost();

 private:
  std::unique_ptr<QWidget> host_;
  QLineEdit* lineEdit_ = nullptr;
  std::unique_ptr<TComponent> owner_;
  TClientDataSet* table_ = nullptr;
  TDataSource* source_ = nullptr;
};

}  // namespace cadastro::test
