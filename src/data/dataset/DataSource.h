// TDataSource: connects data-aware controls to a client table and relays every
// change of the table to them. With AutoEdit on, a control's first change of a
// value puts the table into edit by itself.
#pragma once

#include <vector>

#include "Component.h"
#include "DataLink.h"
#include "DataSetState.h"

namespace cadastro {

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;
  const char* ClassName() const override { return "TDataSource"; }

  TClientDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TClientDataSet* dataSet);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // The table's state, or dsInactive when there is no table or it is disabled.
  TDataSetState State() const;
  // With AutoEdit on and the table in browse, puts the table into edit.
  void Edit();

  void Notification(TComponent* component, bool removing) override;

  // Called by the table; relays to every link.
  void NotifyActiveChanged();
  void NotifyDataSetChanged(TRowsChange change);
  void NotifyDataSetScrolled(int distance);
  void NotifyRecordChanged(TField* field);
  void NotifyEditingChanged();
  void NotifyUpdateData();

 private:
  friend class TDataLink;
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TClientDataSet* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

}  // namespace cadastro
