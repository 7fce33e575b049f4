// The mouse over the grid's cells and indicator column, the wheel, and the
// vertical scroll bar.
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "ClientDataSet.h"
#include "GridFixture.h"

namespace cadastro::test {
namespace {

// Drives the grid with synthetic presses, wheel turns and scroll bar actions. The outcome is
// compared through a one-line snapshot, the table's record number or the change log. A snapshot
// reads as the table state, the rows with the current one in brackets, the column and line counted
// from 0, and the cell editor's text or "closed". Tests open their rows first, then act, and steps
// within a test build on the position the previous step left.
class DBGridMouse : public GridTest {
 protected:
  // The delta uses Qt's angle units, 120 for one notch of a common wheel, and a negative value
  // moves towards later rows. The pixel delta stays null, so only the angle carries the movement.
  // sendEvent delivers at once, so the result can be checked on return.
  void Wheel(int delta) {
    const QPoint at = CellAt(0, 0);
    QWheelEvent wheel(at, Grid().Viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid().Viewport(), &wheel);
  }
  // The slider must be down before its position changes, so that the change counts as a drag. The
  // row moves only at the final release.
  void ThumbTo(int position) {
    QScrollBar* bar = Grid().VerticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
  }
};

TEST_F(DBGridMouse, PressesOnCells) {
  struct Case {
    const char* what;
    int column;
    int line;
    Qt::MouseButton button;
    std::string shot;  // afterwards
  };
  // The cases share one grid and depend on their order. The second repeats the first press, and
  // the editor opens because that cell is already current. The indicator press leaves column 0 as
  // the middle button set it.
  const Case cases[] = {
      {"left on another row and column", 1, 2, Qt::LeftButton,
       "browse | Ana Bia [Caio] | col 1 line 2 | closed"},
      {"left on the current cell", 1, 2, Qt::LeftButton,
       "browse | Ana Bia [Caio] | col 1 line 2 | 'Rua Caio'"},
      {"right on another row", 2, 0, Qt::RightButton,
       "browse | [Ana] Bia Caio | col 2 line 0 | closed"},
      {"right on the current cell", 2, 0, Qt::RightButton,
       "browse | [Ana] Bia Caio | col 2 line 0 | closed"},
      {"middle on another row", 0, 1, Qt::MiddleButton,
       "browse | Ana [Bia] Caio | col 0 line 1 | closed"},
      {"left on an indicator cell", -1, 2, Qt::LeftButton,
       "browse | Ana Bia [Caio] | col 0 line 2 | closed"},
      {"left below the last row", 1, 4, Qt::LeftButton,
       "browse | Ana Bia [Caio] | col 0 line 2 | closed"},
  };
  OpenNames("Ana Bia Caio");
  for (const Case& c : cases) {
    Click(CellAt(c.column, c.line), c.button);
    EXPECT_EQ(Shot(), c.shot) << c.what;
    // Either widget may hold the focus, since the second case opens the cell editor.
    EXPECT_TRUE(FocusWidget() == Grid().Widget() || FocusWidget() == Grid().CellEditor()) << c.what;
  }
}

TEST_F(DBGridMouse, ADoubleClickActsAsItsFirstPress) {
  OpenNames("Ana Bia Caio");
  // Two separate presses here would open the editor, as the cases above show; a double click only
  // moves to the cell.
  DoubleClick(CellAt(1, 1));
  EXPECT_EQ(Shot(), "browse | Ana [Bia] Caio | col 1 line 1 | closed");
}

TEST_F(DBGridMouse, APressOnAnotherRowPostsTheTypedChange) {
  OpenNames("Ana Bia");
  Type("Zoe");
  Click(CellAt(0, 1));
  EXPECT_EQ(Shot(), "browse | Zoe [Bia] | col 0 line 1 | closed");
  EXPECT_EQ(NewChanges(), "~Ana|Rua Ana|Cidade Ana>Zoe|Rua Ana|Cidade Ana");
}

TEST_F(DBGridMouse, APressOnAnotherColumnWritesTheTextAndKeepsEditing) {
  OpenNames("Ana Bia");
  Type("Zoe");
  // The row stays the same, so the text goes into the record but nothing is posted or logged.
  Click(CellAt(2, 0));
  EXPECT_EQ(Shot(), "edit | [Zoe] Bia | col 2 line 0 | closed");
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridMouse, TheGridTakesTheFocusFromTheSearchBox) {
  OpenNames("Ana Bia");
  SearchBox().setFocus();
  Click(CellAt(0, 1));
  EXPECT_EQ(FocusWidget(), Grid().Widget());
  EXPECT_EQ(Shot(), "browse | Ana [Bia] | col 0 line 1 | closed");
}

TEST_F(DBGridMouse, TheWheelMovesTheCurrentRowOneRowPerNotch) {
  OpenPacket(ClientPacket(NumberedRows(20)));
  Wheel(-120);
  EXPECT_EQ(Table().RecNo(), 2);
  Wheel(-240);
  EXPECT_EQ(Table().RecNo(), 4);
  Wheel(-60);  // half a notch waits for the other half
  EXPECT_EQ(Table().RecNo(), 4);
  Wheel(-60);
  EXPECT_EQ(Table().RecNo(), 5);
  // Three notches back: from record 5 to record 2.
  Wheel(360);
  EXPECT_EQ(Table().RecNo(), 2);
  EXPECT_EQ(Grid().CurrentLine(), 1);
}

TEST_F(DBGridMouse, ScrollBarRangePageAndPosition) {
  OpenPacket(ClientPacket(NumberedRows(20)));
  QScrollBar* bar = Grid().VerticalScrollBar();
  const int lines = Grid().VisibleLineCount();
  // The whole range, thumb included, runs from 1 to rows + lines - 1.
  EXPECT_EQ(bar->minimum(), 1);
  // Qt's maximum excludes the page, so it works out as 20 here and the bar's value can equal the
  // record number.
  EXPECT_EQ(bar->maximum() + bar->pageStep() - 1, 20 + lines - 1);
  EXPECT_EQ(bar->pageStep(), lines);
  EXPECT_EQ(bar->value(), 1);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 3);
  Key(Qt::Key_Insert);  // unchanged while a new row is filled in
  EXPECT_EQ(bar->value(), 3);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 20);
}

TEST_F(DBGridMouse, ScrollBarActions) {
  OpenPacket(ClientPacket(NumberedRows(30)));
  const int lines = Grid().VisibleLineCount();
  struct Case {
    QAbstractSlider::SliderAction action;
    int recNo;
  };
  // Each action starts where the last one ended. With 10 visible lines the records would be 11,
  // 12, 2, 1, 30, 20, 1. A single step goes to the row just outside the view, not to the neighbour
  // of the current row, hence the jump from 12 to 2.
  const Case cases[] = {
      {QAbstractSlider::SliderPageStepAdd, 1 + lines},
      {QAbstractSlider::SliderSingleStepAdd, 2 + lines},  // just below the bottom line
      {QAbstractSlider::SliderSingleStepSub, 2},          // just above the top line
      {QAbstractSlider::SliderSingleStepSub, 1},
      {QAbstractSlider::SliderToMaximum, 30},
      {QAbstractSlider::SliderPageStepSub, 30 - lines},
      {QAbstractSlider::SliderToMinimum, 1},
  };
  SearchBox().setFocus();
  QScrollBar* bar = Grid().VerticalScrollBar();
  for (const Case& c : cases) {
    bar->triggerAction(c.action);
    EXPECT_EQ(Table().RecNo(), c.recNo) << c.action;
    EXPECT_EQ(bar->value(), c.recNo) << c.action;
  }
  EXPECT_EQ(FocusWidget(), Grid().Widget());
}

TEST_F(DBGridMouse, TheThumbMovesTheRowWhenLetGo) {
  OpenPacket(ClientPacket(NumberedRows(30)));
  const int lines = Grid().VisibleLineCount();
  QScrollBar* bar = Grid().VerticalScrollBar();
  bar->setSliderDown(true);
  bar->setSliderPosition(12);
  EXPECT_EQ(Table().RecNo(), 1);  // nothing while dragged
  bar->setSliderDown(false);
  EXPECT_EQ(Table().RecNo(), 12);
  EXPECT_EQ(Grid().CurrentLine(), (lines - 1) / 2);  // shown on the middle line
  ThumbTo(30);
  EXPECT_EQ(Table().RecNo(), 30);
  EXPECT_TRUE(Table().Eof());
  ThumbTo(1);
  EXPECT_EQ(Table().RecNo(), 1);
  EXPECT_TRUE(Table().Bof());
}

}  // namespace
}  // namespace cadastro::test
