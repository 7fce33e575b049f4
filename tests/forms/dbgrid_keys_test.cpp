// The grid's keys with the cell edit box closed: moving between rows and
// columns, new rows started and dropped from the keyboard, deleting.
#include <QTest>

#include "ClientDataSet.h"
#include "GridFixture.h"
#include "GridModal.h"

namespace cadastro::test {
namespace {

class DBGridKeys : public GridTest {};

TEST_F(DBGridKeys, DownPastTheLastRowAppendsAndUpDropsTheUntouchedRow) {
  OpenNames("Ana Bia Caio");
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "browse | Ana Bia [Caio] | col 0 line 2 | closed");
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "insert | Ana Bia Caio [] | col 0 line 3 | closed");
  Key(Qt::Key_Down);  // an untouched appended row goes nowhere
  EXPECT_EQ(Shot(), "insert | Ana Bia Caio [] | col 0 line 3 | closed");
  // Dropping the untouched row already brings the last row back, so Up moves no further and stays
  // on Caio.
  Key(Qt::Key_Up);
  EXPECT_EQ(Shot(), "browse | Ana Bia [Caio] | col 0 line 2 | closed");
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridKeys, InsertThenDownDropsTheNewRow) {
  OpenNames("Ana Bia Caio");
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Shot(), "insert | Ana [] Bia Caio | col 0 line 1 | closed");
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "browse | Ana [Bia] Caio | col 0 line 1 | closed");
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridKeys, UpFromAnUntouchedInsertedRowMovesUpFromTheRowBeforeIt) {
  OpenNames("Ana Bia Caio");
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Shot(), "insert | Ana Bia [] Caio | col 0 line 2 | closed");
  // Here Up does two things. Dropping the new row makes Caio current again, and the move then goes
  // one up to Bia, unlike Up from an appended row.
  Key(Qt::Key_Up);
  EXPECT_EQ(Shot(), "browse | Ana [Bia] Caio | col 0 line 1 | closed");
}

TEST_F(DBGridKeys, ANamedAppendedRowIsPostedByDownAndAnotherAppended) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Type("Davi");
  // Typed text makes the row worth posting, so Down logs it and appends another. Fields never
  // filled in appear in the log as <null>.
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "insert | Ana Bia Davi [] | col 0 line 3 | closed");
  EXPECT_EQ(NewChanges(), "+Davi|<null>|<null>");
}

TEST_F(DBGridKeys, TabFromTheLastCellPostsAndAppendsOnTheFirstColumn) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Down);
  Key(Qt::Key_End);
  Type("Braga");
  EXPECT_EQ(Shot(), "edit | Ana [Bia] | col 2 line 1 | 'Braga'*");
  // One Tab writes the box's text, posts the row, appends a new one because there is no row below,
  // and returns to column 0.
  Key(Qt::Key_Tab);
  EXPECT_EQ(Shot(), "insert | Ana Bia [] | col 0 line 2 | closed");
  EXPECT_EQ(NewChanges(), "~Bia|Rua Bia|Cidade Bia>Bia|Rua Bia|Braga");
}

TEST_F(DBGridKeys, DownInAnEmptyViewAppends) {
  OpenNames("");
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "insert | [] | col 0 line 0 | closed");
}

TEST_F(DBGridKeys, ShiftTabFromTheFirstColumnGoesUpToTheLastColumn) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Down);
  // Shift+Tab may arrive as Tab with Shift or as Backtab, so one press of each is sent. The first
  // wraps from column 0 of Bia to column 2 of Ana, the second steps to column 1.
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 2 line 0 | closed");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 1 line 0 | closed");
}

TEST_F(DBGridKeys, ColumnKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int expected;
  };
  // The cases form one sequence, each starting from the column the previous one left, so inserting
  // or reordering an entry changes the expected values after it.
  const Case cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 1},  {Qt::Key_Right, Qt::NoModifier, 2},
      {Qt::Key_Right, Qt::NoModifier, 2},  // no wrap
      {Qt::Key_Home, Qt::NoModifier, 0},   {Qt::Key_Left, Qt::NoModifier, 0},
      {Qt::Key_End, Qt::NoModifier, 2},    {Qt::Key_Left, Qt::NoModifier, 1},
      {Qt::Key_Left, Qt::ControlModifier, 0}, {Qt::Key_Right, Qt::ControlModifier, 2},
      {Qt::Key_Tab, Qt::ControlModifier, 2},  // Ctrl+Tab and Alt+Tab do nothing
      {Qt::Key_Tab, Qt::AltModifier, 2},   {Qt::Key_Backtab, Qt::ShiftModifier, 1},
      {Qt::Key_Tab, Qt::NoModifier, 2},
  };
  OpenNames("Ana Bia");
  for (const Case& c : cases) {
    Key(c.key, c.modifiers);
    EXPECT_EQ(Grid().SelectedIndex(), c.expected) << QKeySequence(c.key | c.modifiers).toString().toStdString();
  }
  // The row has not changed: Tab and Shift+Tab were pressed only where a neighbouring column was
  // free, and the arrows do not wrap to another row.
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 2 line 0 | closed");
}

TEST_F(DBGridKeys, RowKeysOverManyRows) {
  OpenPacket(ClientPacket(NumberedRows(30)));
  const int lines = Grid().VisibleLineCount();
  // The expected positions need a grid with several visible lines to tell the top line from the
  // bottom one.
  ASSERT_GE(lines, 3);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int recNo;  // afterwards
    int line;
  };
  const Case cases[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 1 + lines, lines - 1},
      {Qt::Key_PageUp, Qt::ControlModifier, 2, 0},  // the top line
      {Qt::Key_Down, Qt::ControlModifier, 1 + lines, lines - 1},  // the bottom line
      {Qt::Key_Up, Qt::ControlModifier, 2, 0},
      {Qt::Key_PageDown, Qt::ControlModifier, 1 + lines, lines - 1},
      {Qt::Key_End, Qt::ControlModifier, 30, lines - 1},
      {Qt::Key_PageDown, Qt::NoModifier, 30, lines - 1},  // stops at the last row
      {Qt::Key_PageUp, Qt::NoModifier, 30 - lines, 0},
      {Qt::Key_Home, Qt::ControlModifier, 1, 0},
      {Qt::Key_PageUp, Qt::NoModifier, 1, 0},
  };
  for (const Case& c : cases) {
    Key(c.key, c.modifiers);
    const std::string key = QKeySequence(c.key | c.modifiers).toString().toStdString();
    EXPECT_EQ(Table().RecNo(), c.recNo) << key;
    EXPECT_EQ(Grid().CurrentLine(), c.line) << key;
  }
}

TEST_F(DBGridKeys, CtrlDownStopsAtTheLastRowWhenTheRowsDoNotFillTheGrid) {
  OpenNames("Ana Bia");
  // Only two rows exist, so the move ends on the last row instead of on the grid's empty bottom
  // line.
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Shot(), "browse | Ana [Bia] | col 0 line 1 | closed");
}

TEST_F(DBGridKeys, CtrlCombinationsOutsideTheListDoNothing) {
  OpenNames("Ana Bia");
  // Starting on the second row, with a row above, makes an unwanted move or a wrongly opened box
  // show up in the comparison below.
  Key(Qt::Key_Down);
  const std::string before = Shot();
  for (int key : {Qt::Key_Insert, Qt::Key_F2, Qt::Key_Return, Qt::Key_Escape, Qt::Key_A, Qt::Key_Backspace}) {
    Key(key, Qt::ControlModifier);
    EXPECT_EQ(Shot(), before) << QKeySequence(key | Qt::ControlModifier).toString().toStdString();
  }
}

TEST_F(DBGridKeys, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  OpenNames("Ana Bia Caio");
  Key(Qt::Key_Down);
  {
    // Each answer lives in its own block, so the rejecting one is gone before the accepting one is
    // set up.
    auto dialog = AnswerModals(GridAnswer::Reject);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->shown, 1);
    EXPECT_EQ(dialog->text.toStdString(), "Delete record?");
  }
  EXPECT_EQ(Shot(), "browse | Ana [Bia] Caio | col 0 line 1 | closed");
  {
    auto dialog = AnswerModals(GridAnswer::Accept);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialog->shown, 1);
  }
  EXPECT_EQ(Shot(), "browse | Ana [Caio] | col 0 line 1 | closed");
  EXPECT_EQ(NewChanges(), "-Bia|Rua Bia|Cidade Bia");
}

TEST_F(DBGridKeys, CtrlDeleteOnANewRowDropsItUnlogged) {
  OpenNames("Ana");
  Key(Qt::Key_Insert);
  auto dialog = AnswerModals(GridAnswer::Accept);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dialog->shown, 1);
  EXPECT_EQ(Shot(), "browse | [Ana] | col 0 line 0 | closed");
  // The row was never posted, so deleting it only discards it and leaves no entry in the log.
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridKeys, CtrlDeleteInAnEmptyViewAsksNothing) {
  OpenNames("");
  auto dialog = AnswerModals(GridAnswer::Accept);
  Key(Qt::Key_Delete, Qt::ControlModifier);  // a question would be asked, and answered, in here
  EXPECT_EQ(dialog->shown, 0);
  // An empty view has no current line, which Shot reports as -1.
  EXPECT_EQ(Shot(), "browse |  | col 0 line -1 | closed");
}

TEST_F(DBGridKeys, EscCancelsTheRowsChanges) {
  OpenNames("Ana Bia");
  Type("Zoe");
  Key(Qt::Key_Return);
  EXPECT_EQ(Shot(), "edit | [Zoe] Bia | col 0 line 0 | closed");
  // Enter has already closed the box, so a single Escape is enough here: it cancels the row and
  // restores Ana, although Zoe had been written to it.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | closed");
  EXPECT_EQ(NewChanges(), "");
}

}  // namespace
}  // namespace cadastro::test
