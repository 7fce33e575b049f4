// GridDataLink: the grid's connection to its data source. It passes every
// notification of the table on to the grid, and hands the text pending in
// the grid's cell edit box to the table when the table asks for it.
#pragma once

#include "DataLink.h"

namespace cadastro {

class TDBGrid;

class GridDataLink : public TDataLink {
 public:
  explicit GridDataLink(TDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged(TRowsChange change) override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(TField* field) override;
  void EditingChanged() override;
  void UpdateData() override;

 private:
  TDBGrid* grid_;
};

}  // namespace cadastro
