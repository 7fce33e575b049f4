#include "ServerWatch.h"

#include <QApplication>

#include "ClientDataSet.h"
#include "ExceptionGuard.h"
#include "Form.h"
#include "ServerErrors.h"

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
      if (table->AnnouncementSocket() >= 0) tables_.push_back(table);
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
  // The server's word to the user (changes kept while it is away, kept
  // changes it refused) is shown once, after the table took in the rest.
  for (TClientDataSet* table : tables_)
    Guarded([table] {
      table->ReceiveAnnouncedChanges();
      const std::string notice = table->TakeStoreNotice();
      if (!notice.empty()) throw EServerError(notice);
    });
}

}  // namespace cadastro
