// TClientDataSet on a register that others change at the same time: their
// changes taken in while browsing, as the register's store tells of them,
// with the cursor kept on its client.
#include "ClientDataSetImpl.h"
#include "ServerErrors.h"

namespace cadastro {

void TClientDataSet::Impl::SetUpView() {
  if (filtered && !filter.empty()) table->SetFilter(filter, filterOptions);
  if (!indexFieldNames.empty()) ApplyOrder(indexFieldNames);
}

bool TClientDataSet::Impl::CatchUpWithStore() {
  // The current client is followed through the versions others made of it.
  const std::optional<ds_row> before = CurrentStoredRow();
  const size_t known = table->LogCount();
  try {
    const std::optional<CaughtUp> caught = store->CatchUp(*table);
    if (!caught) return false;
    if (*caught == CaughtUp::kNothing) return true;
    if (*caught == CaughtUp::kReread) {
      // Read again whole: the view is set up again and the cursor stays on
      // its line.
      SetUpView();
      const size_t count = ViewCount();
      current = count == 0 ? 0 : std::min(current, count - 1);
      SetRereadFlags();
      AnnounceChanged(TRowsChange::Reread);
      return true;
    }
  } catch (...) {
    // The engine may hold part of the changes by now: the cursor goes back
    // on a row of the view and the controls read the rows again, so that
    // the window stays sound; the error itself is the caller's to report,
    // and a second one from the controls would only hide it.
    KeepCursorOn(before, known);
    SetRereadFlags();
    try {
      AnnounceChanged(TRowsChange::Reread);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first error is reported
    }
    throw;
  }
  KeepCursorOn(before, known);
  SetRereadFlags();
  AnnounceChanged(TRowsChange::Reread);
  return true;
}

int TClientDataSet::AnnouncementSocket() const { return impl_->store ? impl_->store->AnnouncementSocket() : -1; }

std::string TClientDataSet::TakeStoreNotice() {
  std::string notice = impl_->store ? impl_->store->TakeNotice() : std::string();
  while (!notice.empty() && notice.back() == '\n') notice.pop_back();
  return notice;
}

void TClientDataSet::ReceiveAnnouncedChanges() {
  Impl& d = *impl_;
  if (!d.store || d.state == TDataSetState::dsInactive) return;
  try {
    if (d.store->ChangesWaiting()) d.changesWaiting = true;
  } catch (const EServerError&) {
    // The connection is made again at a later call, or at the next post or
    // Refresh, which say so if it fails; while browsing nothing is lost.
    return;
  }
  // A row being changed is never moved under the user's hands: the changes
  // wait for the post (which takes them in anyway) or the cancel.
  if (!d.changesWaiting || d.Editing()) return;
  d.changesWaiting = false;
  try {
    d.CatchUpWithStore();
  } catch (const EServerError&) {
    d.changesWaiting = true;
  }
}

}  // namespace cadastro
