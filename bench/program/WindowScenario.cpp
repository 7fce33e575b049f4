#include "WindowScenario.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Edit.h"
#include "Form1.h"
#include "Measure.h"

namespace bench {

namespace {

// The widget that has the keyboard focus, where the window system would send
// a key; the grid when nothing has it (no active window).
QWidget* KeyTarget(cadastro::TForm1& form) {
  QWidget* w = QApplication::focusWidget();
  return w ? w : form.DBGrid1->Widget();
}

}  // namespace

template <class Action>
void WindowScenario::Timed(const std::string& name, Action action) {
  // Start from a quiet queue so the step pays only for itself.
  QCoreApplication::sendPostedEvents();
  const int64_t start = NowNs();
  action();
  QCoreApplication::sendPostedEvents();
  form_.DBGrid1->Viewport()->repaint();
  const int64_t end = NowNs();
  Report(name + "_ms", MsBetween(start, end));
  Report(name + "_rows", form_.ClientDataSet1->RecordCount());
}

void WindowScenario::Search() {
  QLineEdit* box = form_.Edit1->LineEdit();
  QTest::mouseClick(box, Qt::LeftButton);  // the user clicks into the box first
  Timed("key1", [&] { QTest::keyClick(box, 'j'); });
  Timed("key2", [&] { QTest::keyClick(box, 'o'); });
  Timed("key3", [&] { QTest::keyClick(box, 's'); });
  Timed("back2", [&] { QTest::keyClick(box, Qt::Key_Backspace); });
  Timed("back1", [&] { QTest::keyClick(box, Qt::Key_Backspace); });
  Timed("empty", [&] { QTest::keyClick(box, Qt::Key_Backspace); });
}

void WindowScenario::Sort() {
  cadastro::TDBGrid& grid = *form_.DBGrid1;
  const auto click = [&](int column) {
    QTest::mouseClick(grid.Viewport(), Qt::LeftButton, Qt::NoModifier, grid.TitleRect(column).center());
  };
  Timed("title_nome", [&] { click(0); });
  Timed("title_cidade", [&] { click(2); });
  Timed("title_nome_again", [&] { click(0); });
}

void WindowScenario::Move() {
  cadastro::TDBGrid& grid = *form_.DBGrid1;
  Timed("pgdn", [&] { QTest::keyClick(KeyTarget(form_), Qt::Key_PageDown); });
  Timed("ctrl_end", [&] { QTest::keyClick(KeyTarget(form_), Qt::Key_End, Qt::ControlModifier); });
  Timed("ctrl_home", [&] { QTest::keyClick(KeyTarget(form_), Qt::Key_Home, Qt::ControlModifier); });
  // Dragging the scroll bar's thumb to the middle and letting it go.
  Timed("thumb_middle", [&] {
    QScrollBar* bar = grid.VerticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition((bar->minimum() + bar->maximum()) / 2);
    bar->setSliderDown(false);
  });
  Timed("repaint", [] {});
}

void WindowScenario::PostAndDelete() {
  // A changed name typed into the current cell, posted with the navigator.
  QTest::keyClick(KeyTarget(form_), 'x');
  Timed("post", [&] { QTest::mouseClick(form_.DBNavigator1->Button(cadastro::nbPost), Qt::LeftButton); });

  // Ctrl+Delete asks "Delete record?"; the time runs from the OK, so the
  // figure holds the deletion and the repaint, not the dialog's own showing.
  struct Answer {
    int64_t at = 0;
    int triesLeft = 2000;
  };
  auto answer = std::make_shared<Answer>();
  std::shared_ptr<std::function<void()>> poll = std::make_shared<std::function<void()>>();
  *poll = [answer, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      answer->at = NowNs();
      dialog->accept();
    } else if (answer->triesLeft-- > 0) {
      if (auto again = weak.lock()) QTimer::singleShot(1, [again] { (*again)(); });
    }
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
  QTest::keyClick(KeyTarget(form_), Qt::Key_Delete, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents();
  form_.DBGrid1->Viewport()->repaint();
  const int64_t end = NowNs();
  if (answer->at != 0) Report("delete_ms", MsBetween(answer->at, end));
  answer->triesLeft = 0;
  Report("delete_rows", form_.ClientDataSet1->RecordCount());
}

int64_t WindowScenario::Run() {
  Report("rows_at_start", form_.ClientDataSet1->RecordCount());
  Report("hwm_at_start_kb", static_cast<double>(PeakMemoryKb()));
  if (kind_ == ScenarioKind::kFull) {
    Search();
    Sort();
    Move();
    PostAndDelete();
    Report("change_count", form_.ClientDataSet1->ChangeCount());
  }
  // The close request a click on the caption's close button sends.
  const int64_t requested = NowNs();
  form_.Widget()->close();
  return requested;
}

}  // namespace bench
