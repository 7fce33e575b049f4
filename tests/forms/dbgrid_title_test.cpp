// The title row: which presses and releases fire the title click, column
// drags and width changes, and what a title press does to a typed change.
#include <QTest>

#include "ClientDataSet.h"
#include "Column.h"
#include "GridFixture.h"

namespace cadastro::test {
namespace {

class DBGridTitle : public GridTest {
 protected:
  void SetUp() override {
    Grid().SetOnTitleClick([this](TColumn* column) { clicks_.push_back(column->FieldName()); });
    OpenNames("Caio Ana Bia");
  }
  // The clicks fired so far, "Nome Cidade".
  std::string Clicks() const {
    std::string out;
    for (const std::string& name : clicks_) out += (out.empty() ? "" : " ") + name;
    return out;
  }
  std::string Columns() const {
    std::string out;
    for (int i = 0; i < Grid().ColumnCount(); ++i)
      out += (i ? " " : "") + Grid().Column(i)->FieldName();
    return out;
  }

  std::vector<std::string> clicks_;
};

TEST_F(DBGridTitle, ALeftClickOnATitleFiresForItsColumn) {
  Click(TitleAt(2));
  Click(TitleAt(0));
  EXPECT_EQ(Clicks(), "Cidade Nome");
}

TEST_F(DBGridTitle, TheReleasePositionDecides) {
  Press(TitleAt(2));
  Move(TitleAt(1));
  Move(TitleAt(0));
  Release(TitleAt(0));
  EXPECT_EQ(Clicks(), "Nome");
  EXPECT_EQ(Columns(), "Nome Emdereco Cidade");  // within the title row nothing moves

  Press(CellAt(1, 1));  // a press on a data cell, released over a title
  Release(TitleAt(2));
  EXPECT_EQ(Clicks(), "Nome Cidade");
}

TEST_F(DBGridTitle, PressesAndReleasesThatFireNothing) {
  const QRect last = Grid().TitleRect(2);
  const QPoint beyond(last.right() + 20, last.center().y());
  Click(TitleAt(1), Qt::RightButton);
  Click(TitleAt(1), Qt::MiddleButton);
  Click(TitleAt(-1));  // the corner
  Press(TitleAt(1));
  Release(TitleAt(-1));
  Press(TitleAt(1));
  Release(beyond);  // outside every cell
  Press(TitleAt(1));
  Release(CellAt(1, 1));  // over the rows
  EXPECT_EQ(Clicks(), "");
  EXPECT_EQ(Columns(), "Nome Emdereco Cidade");
}

TEST_F(DBGridTitle, DraggingATitleIntoTheRowsMovesItsColumn) {
  Press(TitleAt(2));
  Move(CellAt(1, 1));
  Move(CellAt(0, 1));
  Release(CellAt(0, 1));
  EXPECT_EQ(Columns(), "Cidade Nome Emdereco");
  EXPECT_EQ(Clicks(), "");
  EXPECT_EQ(Rows(), "[Caio] Ana Bia");
}

TEST_F(DBGridTitle, ADragReleasedOverATitleFiresForTheColumnThereAfterTheMove) {
  // The drop place follows the pointer over the rows only: going back up
  // into the title row over Emdereco keeps the first place.
  Press(TitleAt(2));
  Move(CellAt(0, 1));
  Move(TitleAt(1));
  Release(TitleAt(1));
  EXPECT_EQ(Columns(), "Cidade Nome Emdereco");
  EXPECT_EQ(Clicks(), "Nome");
}

TEST_F(DBGridTitle, TheCurrentColumnFollowsAMovedColumn) {
  Key(Qt::Key_End);
  Press(TitleAt(2));
  Move(CellAt(0, 1));
  Release(CellAt(0, 1));
  EXPECT_EQ(Grid().SelectedIndex(), 0);
  EXPECT_EQ(Grid().Column(Grid().SelectedIndex())->FieldName(), "Cidade");
}

TEST_F(DBGridTitle, DraggingABorderChangesTheWidthAndFiresNothing) {
  const int width = Grid().Column(0)->Width();
  const QPoint border = BorderAt(0);
  Press(border);
  Move(border + QPoint(30, 0));
  Release(border + QPoint(30, 0));
  EXPECT_EQ(Grid().Column(0)->Width(), width + 30);
  Press(BorderAt(0));
  Move(BorderAt(0) + QPoint(-10, 40));  // into the rows: still a width change
  Release(BorderAt(0) + QPoint(-10, 40));
  EXPECT_EQ(Grid().Column(0)->Width(), width + 20);
  EXPECT_EQ(Clicks(), "");
  EXPECT_EQ(Columns(), "Nome Emdereco Cidade");
}

TEST_F(DBGridTitle, ADoubleClickFiresTwice) {
  DoubleClick(TitleAt(1));
  EXPECT_EQ(Clicks(), "Emdereco Emdereco");
}

TEST_F(DBGridTitle, ATitlePressWritesTheTypedTextWithoutPosting) {
  Type("Zoe");
  Press(TitleAt(1));
  EXPECT_EQ(Shot(), "edit | [Zoe] Ana Bia | col 0 line 0 | closed");
  EXPECT_EQ(FocusWidget(), Grid().Widget());
  Release(TitleAt(1));
  EXPECT_EQ(Clicks(), "Emdereco");
  EXPECT_EQ(NewChanges(), "");
}

class DBGridTitleOrder : public GridTest {};

TEST_F(DBGridTitleOrder, OrderingFromTheClickKeepsTheCurrentRowOnItsLine) {
  Grid().SetOnTitleClick([this](TColumn* column) { Table().SetIndexFieldNames(column->FieldName()); });
  OpenNames("R9 R8 R7 R6 R5 R4 R3 R2 R1");
  ASSERT_LE(Grid().VisibleLineCount(), 7);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Up, Qt::ControlModifier);
  Key(Qt::Key_Down);
  const int line = Grid().CurrentLine();
  ASSERT_GE(line, 1);
  Type("R45");
  Click(TitleAt(0));  // posts the change, then orders by name
  EXPECT_EQ(Rows(), "R1 R2 R3 [R45] R5 R6 R7 R8 R9");
  EXPECT_EQ(Grid().CurrentLine(), line);
  EXPECT_EQ(Table().IndexFieldNames(), "Nome");
}

}  // namespace
}  // namespace cadastro::test
