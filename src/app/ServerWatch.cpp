#include "ServerWatch.h"

#include <QApplication>

#include "ClientDataSet.h"
#include "ExceptionGuard.h"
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
  // A dialog runs its own event loop, in which this timer fires too. What
  // the user looks at while answering (the row a Delete is asked for, the
  // error a post met) stays as it is: the server's word waits on the
  // connection, and is taken in at the first look after the dialog.
  if (QApplication::activeModalWidget()) return;
  // Whatever the replay or the controls throw is shown as the window shows
  // every other error; it never reaches the event loop.
  for (TClientDataSet* table : tables_) Guarded([table] { table->ReceiveServerChanges(); });
}

}  // namespace cadastro
