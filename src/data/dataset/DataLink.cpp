/*
 * Registers a control's link with one data source at a time and reads activity and editing from
 * that source's state, so a disabled source counts as a closed table.
 */
#include "DataLink.h"

#include "ClientDataSet.h"
#include "DataSource.h"

namespace cadastro {

TDataLink::~TDataLink() {
  // No ActiveChanged here: the derived part of the control is already gone.
  if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  // Read before the switch: moving between two open tables gives true both times, so ActiveChanged
  // is not called then.
  const bool wasActive = Active();
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  if (Active() != wasActive) ActiveChanged();
}

TClientDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const {
  return source_ && source_->State() != TDataSetState::dsInactive;
}

bool TDataLink::Editing() const {
  if (!source_) return false;
  TDataSetState state = source_->State();
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

bool TDataLink::Edit() {
  if (source_ && !Editing()) source_->Edit();
  return Editing();
}

}  // namespace cadastro
