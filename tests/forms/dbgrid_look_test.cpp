// What the grid shows: its default columns, the colours of its parts, the
// indicator marks (read back from the painted pixels), and which rows are on
// which lines after each kind of change.
#include <QFontMetrics>
#include <QTest>

#include "ClientDataSet.h"
#include "Column.h"
#include "GridFixture.h"
#include "GridModal.h"

namespace cadastro::test {
namespace {

class DBGridLook : public GridTest {
 protected:
  // Cell rectangles are in viewport coordinates while the picture is of the whole grid widget, so
  // the point is mapped before the pixel is read.
  QColor PixelAt(QPoint at) const { return Render().pixelColor(Grid().Viewport()->mapTo(Grid().Widget(), at)); }
  // A point inside a cell clear of its text: near its right edge.
  static QPoint Blank(const QRect& cell) { return QPoint(cell.right() - 2, cell.center().y()); }
  QColor Role(QPalette::ColorRole role) const { return Grid().Widget()->palette().color(role); }

  // Names the mark painted in the indicator cell of `line` from its dark
  // pixels: "triangle" (a solid upright left edge narrowing to a point on
  // the right), "ibeam" (a wide top bar over a thin stem), "asterisk"
  // (pointed at the top, with a row where three strokes stand apart), or
  // "none".
  std::string MarkOn(int line) const {
    const QImage image = Render();
    // Line -1 would be the title row, so data lines start at 0, and column -1 is the indicator.
    // One pixel is trimmed on each side to keep the cell's edges from being taken for part of the
    // mark.
    const QRect cell = Grid().CellRect(-1, line).adjusted(1, 1, -1, -1);
    const QPoint offset = Grid().Viewport()->mapTo(Grid().Widget(), QPoint(0, 0));
    auto dark = [&](int x, int y) { return image.pixelColor(offset + QPoint(x, y)).lightness() < 110; };
    // The limits start outside the cell, so the first dark pixel replaces them. A top still at -1
    // after the scan means that no dark pixel was found.
    int top = -1, bottom = -1, left = cell.right() + 1, right = -1;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (dark(x, y)) {
          if (top < 0) top = y;
          bottom = y;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    if (top < 0) return "none";
    auto width = [&](int y) {
      int n = 0;
      for (int x = left; x <= right; ++x) n += dark(x, y);
      return n;
    };
    // Counts the separate dark stretches in a row of pixels: one begins at a dark pixel that is at
    // the left limit or has a light pixel before it. Dark, light, dark, dark gives 2.
    auto runs = [&](int y) {
      int n = 0;
      for (int x = left; x <= right; ++x) n += dark(x, y) && (x == left || !dark(x - 1, y));
      return n;
    };
    // How many pixels of the mark's leftmost and rightmost columns are dark, to tell a solid edge
    // from a point.
    int leftColumn = 0, rightColumn = 0;
    for (int y = top; y <= bottom; ++y) {
      leftColumn += dark(left, y);
      rightColumn += dark(right, y);
    }
    const int height = bottom - top + 1;
    const int middle = width((top + bottom) / 2);
    // The shape tests work on proportions and small stroke widths, not on fixed pictures, so they
    // hold at different font sizes. Their order matters only for a shape that would meet more than
    // one of them.
    if (leftColumn == height && rightColumn <= 3) return "triangle";
    if (runs(top) == 1 && width(top) >= 3 && middle <= 2) return "ibeam";
    int mostRuns = 0;
    for (int y = top; y <= bottom; ++y) mostRuns = std::max(mostRuns, runs(y));
    if (width(top) <= 3 && leftColumn < height && mostRuns >= 3) return "asterisk";
    // Dark pixels that fit no known shape give a name of their own, so a malformed mark fails the
    // comparison instead of passing as "none".
    return "unknown";
  }
  std::string Marks() const {
    std::string out;
    for (int line = 0; line < 4; ++line) out += (line ? " " : "") + MarkOn(line);
    return out;
  }
};

TEST_F(DBGridLook, DefaultColumnsComeFromTheFields) {
  OpenNames("Ana");
  const QFontMetrics metrics(Grid().Widget()->font());
  // A column is as wide as its field's 20 characters, measured by the digit 0, plus 4 pixels. With
  // a digit 7 pixels wide that is 144.
  const int width = 20 * metrics.horizontalAdvance('0') + 4;
  ASSERT_EQ(Grid().ColumnCount(), 3);
  std::string titles;
  for (int i = 0; i < 3; ++i) {
    titles += Grid().Column(i)->Title() + " ";
    EXPECT_EQ(Grid().Column(i)->Width(), width);
    EXPECT_EQ(Grid().Column(i)->Field(), Table().Fields()[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(titles, "Nome Emdereco Cidade ");
}

TEST_F(DBGridLook, ATitleWiderThanItsFieldWidensTheColumn) {
  QFont titleFont = Grid().Widget()->font();
  // pixelSize is -1 for a font set in points, so doubling it would be meaningless; 24 is used
  // then.
  titleFont.setPixelSize(titleFont.pixelSize() > 0 ? titleFont.pixelSize() * 2 : 24);
  Grid().SetTitleFont(titleFont);
  OpenColumns({{"Cidade", 2}, {"Uf", 4}});
  const QFontMetrics cells(Grid().Widget()->font());
  const QFontMetrics titles(titleFont);
  // Cidade in the enlarged font is wider than a field of 2 characters, so the title decides the
  // width. For Uf the wider of title and 4 digits is taken.
  EXPECT_EQ(Grid().Column(0)->Width(), titles.horizontalAdvance("Cidade") + 4);
  EXPECT_EQ(Grid().Column(1)->Width(),
            std::max(4 * cells.horizontalAdvance('0'), titles.horizontalAdvance("Uf")) + 4);
  EXPECT_GT(Grid().TitleRect(0).height(), Grid().CellRect(0, 0).height());
}

TEST_F(DBGridLook, FixedCellsAreButtonFaceAndTheCurrentCellIsHighlightedOnlyWithTheFocus) {
  OpenNames("Ana Bia");
  EXPECT_EQ(PixelAt(Blank(Grid().TitleRect(-1))), Role(QPalette::Button));
  EXPECT_EQ(PixelAt(Blank(Grid().TitleRect(1))), Role(QPalette::Button));
  EXPECT_EQ(PixelAt(Blank(Grid().CellRect(-1, 1))), Role(QPalette::Button));
  EXPECT_EQ(PixelAt(Blank(Grid().CellRect(1, 0))), Role(QPalette::Base));
  EXPECT_EQ(PixelAt(Blank(Grid().CellRect(0, 0))), Role(QPalette::Highlight));
  // Moving the focus to the search box is the only change between the two readings of this cell,
  // so the lost highlight comes from the focus.
  SearchBox().setFocus();
  EXPECT_EQ(PixelAt(Blank(Grid().CellRect(0, 0))), Role(QPalette::Base));
}

TEST_F(DBGridLook, TheIndicatorMarksTheCurrentLineWithTheState) {
  OpenNames("Ana Bia Caio");
  EXPECT_EQ(Marks(), "triangle none none none");
  Key(Qt::Key_Down);
  // The box is open but nothing is typed, so the table is still in browse and the triangle stays.
  // The next key typed puts it in edit and brings the ibeam.
  Key(Qt::Key_F2);  // opening the box changes nothing
  EXPECT_EQ(Marks(), "none triangle none none");
  Type("x");
  EXPECT_EQ(Marks(), "none ibeam none none");
  Key(Qt::Key_Return);
  EXPECT_EQ(Marks(), "none ibeam none none");
  // One Escape is enough because Enter closed the box. It brings the table back to browse, so the
  // Insert that follows starts from an unchanged row.
  Key(Qt::Key_Escape);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Marks(), "none asterisk none none");
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(Marks(), "none none none asterisk");
}

TEST_F(DBGridLook, TheMarksKeepTheirShapesAtALargerScale) {
  // Both fonts are enlarged before the rows are opened. The height check below confirms that the
  // lines really grew, so the marks are drawn at another size than in the previous test.
  QFont big = Grid().Widget()->font();
  big.setPixelSize(26);
  Grid().Widget()->setFont(big);
  Grid().SetTitleFont(big);
  OpenNames("Ana Bia");
  EXPECT_GT(Grid().CellRect(-1, 0).height(), 28);
  EXPECT_EQ(MarkOn(0), "triangle");
  Type("x");
  EXPECT_EQ(MarkOn(0), "ibeam");
  // Two Escapes are needed, one for the open box and one for the edited row, before Insert can
  // show the asterisk on an otherwise unchanged row.
  Key(Qt::Key_Escape);
  Key(Qt::Key_Escape);
  Key(Qt::Key_Insert);
  EXPECT_EQ(MarkOn(0), "asterisk");
}

TEST_F(DBGridLook, ANarrowGridScrollsTheCurrentColumnIntoView) {
  // Too narrow for the three default columns at once, which the checks confirm: with the last
  // column fully in view, the first is not.
  Grid().SetWidth(220);
  OpenNames("Ana");
  const QRect view = Grid().Viewport()->rect();
  Key(Qt::Key_End);
  EXPECT_TRUE(view.contains(Grid().CellRect(2, 0))) << "last column in view";
  EXPECT_FALSE(view.contains(Grid().CellRect(0, 0)));
  Key(Qt::Key_Home);
  EXPECT_TRUE(view.contains(Grid().CellRect(0, 0))) << "first column back in view";
  // The indicator column stays put while the data columns scroll.
  EXPECT_EQ(Grid().CellRect(-1, 0).left(), 0);
}

// Which rows the lines show: "top <display index on line 0> line <current>".
class DBGridLines : public GridTest {
 protected:
  void SetUp() override {
    OpenPacket(ClientPacket(NumberedRows(30)));
    lines_ = Grid().VisibleLineCount();
    ASSERT_GE(lines_, 4);
  }
  // Without arguments this describes the grid as it is; the overload below builds the same text
  // from expected numbers, so a mismatch reads clearly in the failure message.
  std::string Lines() const {
    return "top " + std::to_string(Grid().TopRow()) + " line " + std::to_string(Grid().CurrentLine());
  }
  std::string Lines(int top, int line) const {
    return "top " + std::to_string(top) + " line " + std::to_string(line);
  }
  // The current row on line 2, with rows above the top line.
  void ToLineTwoScrolled() {
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    top_ = Grid().TopRow();
    // A fatal check in a helper leaves only the helper, so the calling test goes on even when it
    // fails.
    ASSERT_GT(top_, 0);
    ASSERT_EQ(Lines(), Lines(top_, 2));
  }
  int lines_ = 0;
  int top_ = 0;
};

TEST_F(DBGridLines, MovesKeepTheCurrentRowVisibleWithTheLeastScrolling) {
  for (int i = 1; i < lines_; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(Lines(), Lines(0, lines_ - 1));
  // The current row is already on the bottom line, so one more step scrolls by a single row and
  // keeps it there.
  Key(Qt::Key_Down);
  EXPECT_EQ(Lines(), Lines(1, lines_ - 1));
  Key(Qt::Key_Up, Qt::ControlModifier);
  Key(Qt::Key_Up);
  EXPECT_EQ(Lines(), Lines(0, 0));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Lines(), Lines(30 - lines_, lines_ - 1));
}

TEST_F(DBGridLines, PostAndDeleteKeepTheLine) {
  ToLineTwoScrolled();
  Type("Q");
  Table().Post();
  EXPECT_EQ(Lines(), Lines(top_, 2));
  auto dialog = AnswerModals(GridAnswer::Accept);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Lines(), Lines(top_, 2));
  EXPECT_EQ(Table().RecNo(), top_ + 3);
}

TEST_F(DBGridLines, DeletingAtTheEndKeepsTheGridFull) {
  Key(Qt::Key_End, Qt::ControlModifier);
  auto dialog = AnswerModals(GridAnswer::Accept);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  // Of the 29 rows left, the last stays on the bottom line and a row from above fills the gap.
  // With 5 lines the top goes from 25 to 24.
  EXPECT_EQ(Lines(), Lines(29 - lines_, lines_ - 1));
}

TEST_F(DBGridLines, ANewRowTakesTheCurrentLine) {
  ToLineTwoScrolled();
  Key(Qt::Key_Insert);
  EXPECT_EQ(Lines(), Lines(top_, 2));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Lines(), Lines(top_, 2));
}

TEST_F(DBGridLines, AnAppendedRowShowsBelowTheLastRow) {
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  // The new row counts as the 31st, so the top moves one further than with the 30 stored rows.
  EXPECT_EQ(Lines(), Lines(31 - lines_, lines_ - 1));
  Key(Qt::Key_Up);  // dropped: the last row is back on the bottom line
  EXPECT_EQ(Lines(), Lines(30 - lines_, lines_ - 1));
}

TEST_F(DBGridLines, AnAppendedRowInAGridWithRoomTakesTheNextLine) {
  // A grid taller than its rows: appending needs no scrolling.
  Grid().SetHeight(Grid().Height() + 30 * Grid().CellRect(0, 0).height());
  // The wait lets the resize events be handled first. More than 30 lines are needed so that the
  // appended row fits below the last one.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Grid().VisibleLineCount() > 30; }));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Lines(), Lines(0, 29));
  Key(Qt::Key_Down);
  EXPECT_EQ(Lines(), Lines(0, 30));
}

TEST_F(DBGridLines, AGrowingGridShowsTheRowsAboveToFillItsLines) {
  Key(Qt::Key_End, Qt::ControlModifier);
  // The distance between the tops of two lines is used instead of a cell's height, so that spacing
  // between lines is included and exactly three more lines fit.
  Grid().SetHeight(Grid().Height() + 3 * (Grid().CellRect(0, 1).top() - Grid().CellRect(0, 0).top()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Grid().VisibleLineCount() != lines_; }));
  const int lines = Grid().VisibleLineCount();
  EXPECT_EQ(lines, lines_ + 3);
  // With the last row current, the added lines are filled from above. Going from 5 to 8 lines
  // moves the top from 25 to 22 instead of leaving blank lines at the bottom.
  EXPECT_EQ(Lines(), Lines(30 - lines, lines - 1));
}

}  // namespace
}  // namespace cadastro::test
