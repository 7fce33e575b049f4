#include "ServerWatch.h"

#include "ClientDataSet.h"
#include "Form.h"

namespace cadastro {
namespace {

// How often the tables look for the server's word. A notification costs
// one non-blocking read of the connection; the wait is far below the
// second within which other desks' rows are to arrive.
constexpr int kLookEveryMs = 150;

}  // namespace

ServerWatch::ServerWatch(TForm& form) {
  for (TComponent* component : form.Components())
    if (auto* table = dynamic_cast<TClientDataSet*>(component))
      if (table->ServerSocket() >= 0) tables_.push_back(table);
  if (tables_.empty()) return;
  // A timer rather than a notifier on the socket: the connection's socket
  // changes when a broken connection is made again.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
  timer_.start(kLookEveryMs);
}

void ServerWatch::Look() {
  for (TClientDataSet* table : tables_) table->ReceiveServerChanges();
}

}  // namespace cadastro
