// TClientDataSet on a register kept on a server: the opening, the changes of
// other desks taken in while browsing, and the change kept in the user's
// state folder when the server cannot be reached at closing. Posts and
// deletions go through ServerRegister from the row commands
// (ClientDataSetRows.cpp).
#include "ClientDataSetImpl.h"
#include "DataFile.h"
#include "EngineLibrary.h"
#include "ServerChoice.h"
#include "ServerDeskSeams.h"
#include "ServerErrors.h"
#include "StateFolderCopy.h"

namespace cadastro {

void TClientDataSet::Impl::OpenFromServer(const std::string& conninfo) {
  server = std::make_unique<ServerRegister>(conninfo);
  table = std::make_unique<EngineTable>(EngineLibrary::Load());
  // Listening first: a change committed before the load's snapshot is in
  // the load, one committed after it is announced. Loaded first, a change
  // committed before the LISTEN would be in neither.
  server->Listen();
  if (DeskSeams().betweenListenAndLoad) DeskSeams().betweenListenAndLoad();
  server->Load(*table);
  // What was announced meanwhile is looked for at the first catch-up; the
  // entries the load holds already are not taken twice.
  serverChangesWaiting = false;
}

void TClientDataSet::Impl::KeepUnsentChange(EngineTable& engine,
                                            const std::vector<std::optional<std::string>>& row,
                                            std::optional<ds_row> edited) {
  // The desk's copy of the register with the change made in it: a data
  // file that cadastro-tool push sends to the server as this desk's change.
  // It holds the whole register, so it goes where only its user reads it:
  // the user's state folder, mode 0600, never over an existing file.
  if (edited)
    engine.Modify(*edited, row);
  else
    engine.Insert(row);
  const std::string named = fileName.empty() ? std::string("cadastro.xml") : fileName;
  const EngineTable::Rendering rendering = engine.RenderBuffer(StreamFormForFileName(named));
  const std::string side = WriteStateFolderCopy(Files(), named, WholeContent(rendering.Data(), rendering.Size()));
  // The connection string holds no password (ServerConnection refuses one).
  const std::string shown = "'" + server->ConnInfo() + "'";
  throw ESavedAside("The server could not be reached, so a change it never received is saved in " + side +
                        ". Send it when the server is back with: cadastro-tool --server " + shown + " push '" +
                        side + "'",
                    side);
}

void TClientDataSet::Impl::CatchUpWithServer() {
  // The current client is followed through the versions others made of it.
  const std::optional<ds_row> before = CurrentStoredRow();
  const size_t known = table->LogCount();
  try {
    if (!server->CatchUp(*table)) return;
    if (DeskSeams().afterReplay) DeskSeams().afterReplay();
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
}

int TClientDataSet::ServerSocket() const { return impl_->server ? impl_->server->Socket() : -1; }

void TClientDataSet::ReceiveServerChanges() {
  Impl& d = *impl_;
  if (!d.server || d.state == TDataSetState::dsInactive) return;
  try {
    if (d.server->TakeNotifications()) d.serverChangesWaiting = true;
  } catch (const EServerError&) {
    // The connection is made again at a later call, or at the next post or
    // Refresh, which say so if it fails; while browsing nothing is lost.
    return;
  }
  // A row being changed is never moved under the user's hands: the changes
  // wait for the post (which takes them in anyway) or the cancel.
  if (!d.serverChangesWaiting || d.Editing()) return;
  d.serverChangesWaiting = false;
  try {
    d.CatchUpWithServer();
  } catch (const EServerError&) {
    d.serverChangesWaiting = true;
  }
}

}  // namespace cadastro
