// ServerWatch: while the window is open on a register on a server, other
// desks' changes are taken in as the server tells of them (within a fraction
// of a second), by the client tables of the window themselves; a table in
// edit or insert lets them wait, and so do all while a dialog is open. An
// error in taking them in is shown in the error box. On a data file it
// does nothing.
#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

namespace cadastro {

class TClientDataSet;
class TForm;

class ServerWatch : public QObject {
 public:
  explicit ServerWatch(TForm& form);

 private:
  void Look();

  std::vector<TClientDataSet*> tables_;
  QTimer timer_;
};

}  // namespace cadastro
