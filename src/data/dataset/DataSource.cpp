// The data source relays the table's announcements to its links. A link may
// unbind itself, or another link, from inside a notification, so each relay
// walks a copy of the list and skips links that left it meanwhile.
#include "DataSource.h"

#include <algorithm>

#include "ClientDataSet.h"

namespace cadastro {

namespace {

template <class Call>
void ForEach(const std::vector<TDataLink*>& live, Call call) {
  std::vector<TDataLink*> links = live;
  // A link added during the walk is not in the copy, so the next announcement is the first it
  // hears.
  for (TDataLink* link : links)
    if (std::find(live.begin(), live.end(), link) != live.end()) call(link);
}

}  // namespace

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // Links can outlive the source: with the pointer cleared they read as inactive, and their
  // destructors do not call RemoveLink on a source that is gone. No ActiveChanged is sent.
  for (TDataLink* link : links_) link->source_ = nullptr;
  links_.clear();
}

void TDataSource::SetDataSet(TClientDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  const bool wasActive = State() != TDataSetState::dsInactive;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  // One open side is enough, unlike in TDataLink::SetDataSource: going from one open table to
  // another announces too, while a disabled source reads dsInactive both times and stays silent.
  const bool isActive = State() != TDataSetState::dsInactive;
  // Links see another table (or none): they rebuild whatever they show.
  if (wasActive || isActive) {
    ForEach(links_, [&](TDataLink* link) { link->ActiveChanged(); });
  }
}

void TDataSource::SetEnabled(bool on) {
  if (on == enabled_) return;
  const bool wasActive = State() != TDataSetState::dsInactive;
  enabled_ = on;
  if (wasActive != (State() != TDataSetState::dsInactive)) {
    ForEach(links_, [&](TDataLink* link) { link->ActiveChanged(); });
  }
}

TDataSetState TDataSource::State() const {
  if (!dataSet_ || !enabled_) return TDataSetState::dsInactive;
  return dataSet_->State();
}

void TDataSource::Edit() {
  // dsBrowse implies a table, since State() gives dsInactive without one, so dataSet_ needs no
  // null test here.
  if (autoEdit_ && State() == TDataSetState::dsBrowse) dataSet_->Edit();
}

void TDataSource::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // SetDataSet still calls State and RemoveDataSource on the old table, so this notice has to
  // arrive while the table can answer them.
  if (removing && dataSet_ && component == dataSet_) SetDataSet(nullptr);
}

void TDataSource::NotifyActiveChanged() {
  // Announcements made while disabled are dropped, not queued; enabling the source over an open
  // table sends ActiveChanged instead.
  if (!enabled_) return;
  ForEach(links_, [&](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::NotifyDataSetChanged(TRowsChange change) {
  if (!enabled_) return;
  ForEach(links_, [&](TDataLink* link) { link->DataSetChanged(change); });
}

void TDataSource::NotifyDataSetScrolled(int distance) {
  if (!enabled_) return;
  ForEach(links_, [&](TDataLink* link) { link->DataSetScrolled(distance); });
}

void TDataSource::NotifyRecordChanged(TField* field) {
  if (!enabled_) return;
  ForEach(links_, [&](TDataLink* link) { link->RecordChanged(field); });
}

void TDataSource::NotifyEditingChanged() {
  if (!enabled_) return;
  ForEach(links_, [&](TDataLink* link) { link->EditingChanged(); });
}

void TDataSource::NotifyUpdateData() {
  if (!enabled_) return;
  // UpdateData may throw: the walk then ends, the links after it are not asked, and the exception
  // reaches the caller.
  ForEach(links_, [&](TDataLink* link) { link->UpdateData(); });
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace cadastro
