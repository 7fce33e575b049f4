// Test helpers around a client table: a table opened from a packet, the
// table's whole state as one string, and a link that records what the table
// announces.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "DataLink.h"
#include "DataSource.h"

namespace cadastro::test {

// A table named ClientDataSet1 with a data source and a recording link,
// opened from `packet` (no data file).
struct OpenTable {
  explicit OpenTable(const std::vector<uint8_t>& packet);
  ~OpenTable() noexcept(false);

  TClientDataSet& ds() { return *table; }

  std::unique_ptr<TComponent> owner;
  TClientDataSet* table;
  TDataSource* source;
  std::unique_ptr<class RecordingLink> link;
};

// The state seen through the table's interface, on one line:
//   "browse 2/4 bof eof | Ana [Bia*] Caio Davi"
// state, RecNo/RecordCount, the flags that are set, then the rows as the
// controls show them (first column), the current one in brackets, with "*"
// while it is being changed (its edit buffer shows).
std::string Cursor(const TClientDataSet& ds);

const char* StateName(TDataSetState state);

// Records every announcement as a short word: "active", "editing",
// "changed:Reread", "scrolled:-1", "record:Nome", "update".
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> events;
  // Runs inside UpdateData (to write pending text, or to throw).
  std::function<void()> onUpdateData;

  // The events since the last call, space-separated.
  std::string Take();

 protected:
  void ActiveChanged() override;
  void DataSetChanged(TRowsChange change) override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(TField* field) override;
  void EditingChanged() override;
  void UpdateData() override;
};

}  // namespace cadastro::test
