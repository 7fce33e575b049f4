// Test support: a desk's window table (TClientDataSet) on the private
// server, opened as the window opens it.
#pragma once

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientDataSet.h"
#include "RegisterStoreChoice.h"

namespace cadastro::test {

// A desk's window table on the server, in a scratch folder of its own (for
// what it writes beside).
class DeskTable {
 public:
  explicit DeskTable(const std::string& conninfo) : owner_(std::make_unique<TComponent>(nullptr)) {
    char folder[] = "/tmp/cadastro-desk.XXXXXX";
    folder_ = mkdtemp(folder);
    ChooseRegisterStores(ServerStores(conninfo));
    table_ = new TClientDataSet(owner_.get());
    table_->SetName("ClientDataSet1");
    table_->SetFileName(folder_ + "/cadastro.xml");
    try {
      table_->Open();
    } catch (...) {
      ChooseRegisterStores(FileStores());
      std::system(("rm -rf '" + folder_ + "'").c_str());
      throw;
    }
    ChooseRegisterStores(FileStores());
  }
  ~DeskTable() {
    try {
      owner_.reset();
    } catch (...) {
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  TClientDataSet& operator*() { return *table_; }
  TClientDataSet* operator->() { return table_; }
  const std::string& Folder() const { return folder_; }
  // Closes the table: what the window's end does.
  void Close() { table_->Close(); }

  // Waits (at most 10 s) until the server told this desk of a change.
  void WaitForWord() {
    pollfd watched{table_->AnnouncementSocket(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 10000), 1) << "the server told nothing within 10 s";
  }

 private:
  std::unique_ptr<TComponent> owner_;
  TClientDataSet* table_ = nullptr;
  std::string folder_;
};

}  // namespace cadastro::test
