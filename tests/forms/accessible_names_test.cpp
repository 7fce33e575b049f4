// What a screen reader finds in the navigator and the grid: the buttons'
// names, the grid as a table of its cells under the column titles, the
// current cell, and the announcement of its moves. Each test makes the
// application object first, as the program does, since that is what puts the
// grid's accessible table in place.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "AccessibleGrid.h"
#include "Application.h"
#include "GridFixture.h"
#include "NavigatorFixture.h"

namespace cadastro::test {
namespace {

std::string Name(QAccessibleInterface* iface) {
  return iface ? iface->text(QAccessible::Name).toStdString() : "<none>";
}

// The grid's focus announcements made while it lives, as "row,column=text"
// of the cell. No reader listens in a test run, so they are taken where the
// grid hands them over.
class FocusAnnouncements {
 public:
  FocusAnnouncements() {
    seen_ = &texts_;
    previous_ = SetAccessibleAnnouncer(&Handle);
  }
  ~FocusAnnouncements() {
    SetAccessibleAnnouncer(previous_);
    seen_ = nullptr;
  }
  std::string Texts() const {
    std::string all;
    for (const std::string& t : texts_) all += (all.empty() ? "" : " ") + t;
    return all;
  }

 private:
  static void Handle(QAccessibleEvent* event) {
    if (!seen_ || event->type() != QAccessible::Focus || event->child() < 0) return;
    QAccessibleInterface* cell = event->accessibleInterface();
    QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
    if (!place) return;
    seen_->push_back(std::to_string(place->rowIndex()) + "," + std::to_string(place->columnIndex()) +
                     "=" + Name(cell));
  }
  static std::vector<std::string>* seen_;
  std::vector<std::string> texts_;
  AccessibleAnnouncer previous_ = nullptr;
};
std::vector<std::string>* FocusAnnouncements::seen_ = nullptr;

class AccessibleNavigatorTest : public NavigatorTest {
 protected:
  std::unique_ptr<TApplication> app_ = std::make_unique<TApplication>("/usr/bin/cadastro");
};

TEST_F(AccessibleNavigatorTest, ButtonsAreNamedByTheirHintsAndReportTheirState) {
  Open({{"Ana", "Rua A", "Porto"}, {"Bia", "Rua B", "Braga"}});
  const char* const kNames[kNavigateBtnCount] = {
      "First record", "Prior record", "Next record", "Last record", "Insert record",
      "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};
  std::string disabled;
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Nav().Button(TNavigateBtn(i)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button) << kNames[i];
    EXPECT_EQ(Name(button), kNames[i]);
    if (button->state().disabled) disabled += (disabled.empty() ? "" : ", ") + Name(button);
  }
  // On the first row of a table in browse: the reader hears which buttons
  // cannot be used now.
  EXPECT_EQ(disabled, "First record, Prior record, Post edit, Cancel edit");
}

TEST_F(AccessibleNavigatorTest, PressingAButtonRunsItsCommand) {
  Open({{"Ana", "Rua A", "Porto"}, {"Bia", "Rua B", "Braga"}});
  QAccessibleInterface* next = QAccessible::queryAccessibleInterface(Nav().Button(nbNext));
  ASSERT_NE(next->actionInterface(), nullptr);
  next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // A pressed action clicks after a short animation.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Rows() == "Ana [Bia]"; })) << Rows();
}

class AccessibleGridTest : public GridTest {
 protected:
  void SetUp() override {
    grid_ = QAccessible::queryAccessibleInterface(Grid().Widget());
    ASSERT_NE(grid_, nullptr);
    table_ = grid_->tableInterface();
    ASSERT_NE(table_, nullptr) << "the grid is not presented as a table";
  }
  QAccessibleInterface* GridInterface() const { return grid_; }
  QAccessibleTableInterface* TableOf() const { return table_; }

  std::unique_ptr<TApplication> app_ = std::make_unique<TApplication>("/usr/bin/cadastro");
  QAccessibleInterface* grid_ = nullptr;
  QAccessibleTableInterface* table_ = nullptr;
};

TEST_F(AccessibleGridTest, CellsCarryTheirTextUnderTheColumnTitles) {
  OpenNames("Ana Bia Caio");
  QAccessibleInterface* grid = GridInterface();
  EXPECT_EQ(grid->role(), QAccessible::Table);
  QAccessibleTableInterface* table = TableOf();
  EXPECT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->columnCount(), 3);

  struct Case {
    int row, column;
    const char* text;
    const char* header;
  };
  const Case cases[] = {{0, 0, "Ana", "Nome"},
                        {1, 1, "Rua Bia", "Emdereco"},
                        {2, 2, "Cidade Caio", "Cidade"},
                        {2, 0, "Caio", "Nome"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QAccessibleInterface* cell = table->cellAt(c.row, c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(Name(cell), c.text);
    // The same place gives the same interface, so a reader can hold on to it.
    EXPECT_EQ(table->cellAt(c.row, c.column), cell);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->rowIndex(), c.row);
    EXPECT_EQ(place->columnIndex(), c.column);
    const QList<QAccessibleInterface*> headers = place->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(Name(headers[0]), c.header);
    // Walking the children reaches the same cell, and the cell sits on the
    // screen where the grid paints it.
    const int index = grid->indexOfChild(cell);
    EXPECT_EQ(grid->child(index), cell);
    EXPECT_EQ(cell->parent(), grid);
    const QRect painted = Grid().CellRect(c.column, c.row - Grid().TopRow());
    const QPoint centre = Grid().Viewport()->mapToGlobal(painted.center());
    EXPECT_TRUE(cell->rect().contains(centre));
    EXPECT_EQ(grid->childAt(centre.x(), centre.y()), cell);
  }
  EXPECT_EQ(table->cellAt(3, 0), nullptr);
  EXPECT_EQ(table->cellAt(0, 3), nullptr);

  // The title row comes first among the children.
  std::string titles;
  for (int i = 0; i < 3; ++i) titles += Name(grid->child(i)) + " ";
  EXPECT_EQ(titles, "Nome Emdereco Cidade ");
  EXPECT_EQ(grid->childCount(), 4 * 3);
}

TEST_F(AccessibleGridTest, RowsBelowTheLastLineAreReadableButOffScreen) {
  Open(NumberedRows(50));
  QAccessibleTableInterface* table = TableOf();
  ASSERT_EQ(table->rowCount(), 50);
  QAccessibleInterface* far = table->cellAt(40, 0);
  EXPECT_EQ(Name(far), "R41");
  EXPECT_TRUE(far->rect().isEmpty());
  EXPECT_TRUE(far->state().offscreen);
  EXPECT_FALSE(table->cellAt(0, 0)->state().offscreen);
}

TEST_F(AccessibleGridTest, TheCurrentCellIsSelectedAndFocusedAndItsMovesAreAnnounced) {
  OpenNames("Ana Bia Caio");
  FocusAnnouncements announced;
  QAccessibleInterface* grid = GridInterface();
  QAccessibleTableInterface* table = TableOf();
  ASSERT_EQ(table->selectedCellCount(), 1);
  EXPECT_EQ(table->selectedCells()[0], table->cellAt(0, 0));
  EXPECT_EQ(grid->focusChild(), table->cellAt(0, 0));
  EXPECT_TRUE(table->cellAt(0, 0)->state().focused);

  // Each move is announced as the grid repaints after it; moves made before
  // it repaints are announced once, where the current cell ended up.
  Key(Qt::Key_Down);
  EXPECT_TRUE(QTest::qWaitFor([&] { return announced.Texts() == "1,0=Bia"; })) << announced.Texts();
  Key(Qt::Key_Right);
  EXPECT_TRUE(QTest::qWaitFor([&] { return announced.Texts() == "1,0=Bia 1,1=Rua Bia"; })) << announced.Texts();
  QAccessibleInterface* current = table->cellAt(1, 1);
  EXPECT_EQ(table->selectedCells()[0], current);
  EXPECT_TRUE(current->state().selected);
  EXPECT_TRUE(current->state().focused);
  EXPECT_FALSE(table->cellAt(0, 0)->state().selected);
  EXPECT_EQ(grid->focusChild(), current);

  // With the focus in the search box the current cell is still the selected
  // one, but no longer focused, and moves made meanwhile are not announced.
  SearchBox().setFocus();
  Table().Last();
  Grid().Viewport()->repaint();  // where a move would be announced
  EXPECT_TRUE(table->cellAt(2, 1)->state().selected);
  EXPECT_FALSE(table->cellAt(2, 1)->state().focused);
  EXPECT_EQ(announced.Texts(), "1,0=Bia 1,1=Rua Bia");
}

TEST_F(AccessibleGridTest, ACellHeldByAReaderFollowsTheRowsOfItsPlace) {
  OpenNames("Ana Bia Caio");
  QAccessibleTableInterface* table = TableOf();
  QAccessibleInterface* third = table->cellAt(2, 0);
  ASSERT_EQ(Name(third), "Caio");

  // A new row inserted before the first shows on the first line: the place
  // now shows the row that moved down into it.
  Table().Insert();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Name(third) == "Bia"; })) << Name(third);
  EXPECT_EQ(Name(table->cellAt(0, 0)), "");
  Table().Cancel();

  // A filter that leaves one row: the place is gone and says so instead of
  // reading past the rows.
  Table().SetFilter("Nome like'B%'");
  Table().SetFiltered(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 1; })) << table->rowCount();
  EXPECT_FALSE(third->isValid());
  EXPECT_TRUE(third->state().invalid);
  EXPECT_EQ(Name(third), "");
  EXPECT_EQ(table->cellAt(2, 0), nullptr);
}

TEST_F(AccessibleGridTest, AnEmptyViewHasOnlyTheTitles) {
  OpenNames("");
  QAccessibleInterface* grid = GridInterface();
  QAccessibleTableInterface* table = TableOf();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(grid->childCount(), 3);
  EXPECT_EQ(table->selectedCellCount(), 0);
  EXPECT_EQ(grid->focusChild(), nullptr);
  EXPECT_EQ(Name(grid->child(2)), "Cidade");
}

}  // namespace
}  // namespace cadastro::test
