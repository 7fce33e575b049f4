// The register window as it opens: its components in definition order, their
// geometry and captions, the grid's columns, the initial rows, the first
// focus, the navigator's buttons, the tab order and the scroll bars; and how
// its creation fails and how its destruction writes the table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fstream>

#include "Column.h"
#include "DataSource.h"
#include "Field.h"
#include "Label.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

class Form1Test : public WindowTest {
 protected:
  void SetUp() override { Create(); }
};

// The list follows creation order, so a component moved in the definition changes the string; the
// trailing space comes from the separator added after each entry.
TEST_F(Form1Test, ComponentsAreCreatedInDefinitionOrderAndBound) {
  std::string names;
  for (TComponent* c : W().Components()) names += c->Name() + ":" + c->ClassName() + " ";
  EXPECT_EQ(names,
            "Label1:TLabel DBGrid1:TDBGrid DBNavigator1:TDBNavigator Edit1:TEdit "
            "DataSource1:TDataSource ClientDataSet1:TClientDataSet ");
  EXPECT_EQ(W().Name(), "Form1");
  EXPECT_EQ(Grid().DataSource(), W().DataSource1);
  EXPECT_EQ(W().DBNavigator1->DataSource(), W().DataSource1);
  EXPECT_EQ(W().DataSource1->DataSet(), W().ClientDataSet1);
  // A relative name: the file belongs to the working folder, which the fixture sets to a temporary
  // one.
  EXPECT_EQ(Table().FileName(), "cadastro.xml");
  EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(App().MainForm(), &W());
}

TEST_F(Form1Test, WindowAndControlsHaveTheirStoredGeometryAndCaptions) {
  QWidget* window = W().Widget();
  EXPECT_EQ(window->frameGeometry(), QRect(208, 209, 574, 207));
  EXPECT_EQ(window->windowTitle(), "Cadastro de Clientes");
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));

  // Expected positions are computed with the form's own scale factor, so the test holds for
  // whatever font height the machine gives.
  const double k = W().ScaleFactor();
  auto s = [k](int v) { return static_cast<int>(std::lround(v * k)); };
  // Both edges are scaled and rounded, and the size is their difference. With a factor of 1.1, top
  // 8 and height 25 give edges 9 and 36, so a height of 27, where scaling 25 by itself would give
  // 28.
  auto scaled = [&s](int l, int t, int w, int h) { return QRect(s(l), s(t), s(l + w) - s(l), s(t + h) - s(t)); };
  EXPECT_EQ(Grid().Widget()->geometry(), scaled(8, 40, 545, 120));
  EXPECT_EQ(W().DBNavigator1->Widget()->geometry(), scaled(8, 8, 240, 25));
  const QFontMetrics fm(W().Font());
  // The box takes its left, top and width from the stored layout, ending at 553 like the grid (8 +
  // 545), but its height follows the font. The label below takes both its width and height from
  // its text.
  EXPECT_EQ(Search().Widget()->geometry(), QRect(s(344), s(8), s(553) - s(344), fm.height() + 8));
  EXPECT_EQ(W().Label1->Widget()->geometry(), QRect(s(304), s(16), fm.horizontalAdvance("Nome"), fm.height()));
  EXPECT_EQ(W().Label1->Caption(), "Nome");
  EXPECT_EQ(Search().Text(), "");
}

TEST_F(Form1Test, GridShowsTheFourInitialRowsUnderTheFieldTitles) {
  ASSERT_EQ(Grid().ColumnCount(), 3);
  const QFontMetrics fm(Grid().Widget()->font());
  std::string titles;
  for (int i = 0; i < 3; ++i) {
    TColumn* column = Grid().Column(i);
    titles += column->Title() + "/" + column->FieldName() + " ";
    // Twenty digits "0" of the grid's font and a 4-pixel margin.
    EXPECT_EQ(column->Width(), 20 * fm.horizontalAdvance('0') + 4) << column->Title();
  }
  EXPECT_EQ(titles, "Nome/Nome Emdereco/Emdereco Cidade/Cidade ");
  // Compared sorted, so this line checks which rows are there and not their order.
  EXPECT_EQ(SortedNames(), "Ana Paula Souza|João Carlos Lima|Luísa Fernandes|Maria José Santos");
  EXPECT_EQ(Table().DisplayIndex(), 0);
  EXPECT_FALSE(Table().Filtered());
  EXPECT_EQ(Table().Filter(), "");
  EXPECT_EQ(Table().IndexFieldNames(), "");
}

TEST_F(Form1Test, FocusStartsOnTheGridAndTabAlwaysComesBackToIt) {
  EXPECT_TRUE(GridHasFocus());
  ClickSearchBox();
  ASSERT_EQ(QApplication::focusWidget(), Search().Widget());
  Key(Qt::Key_Tab);
  EXPECT_TRUE(GridHasFocus());
  ClickSearchBox();
  // Backwards from the search box leads to the grid too, because the navigator between them is no
  // tab stop.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(GridHasFocus());
  // In the grid, Tab moves between cells and keeps the focus.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(GridHasFocus());
  EXPECT_EQ(Grid().SelectedIndex(), 1);
}

TEST_F(Form1Test, TheNavigatorNeverTakesTheFocus) {
  ClickSearchBox();
  ClickButton(nbNext);
  EXPECT_EQ(QApplication::focusWidget(), Search().Widget());
  // Shows that the click did move the row, so the unchanged focus above isn't just the result of
  // an ignored click.
  EXPECT_EQ(Table().DisplayIndex(), 1);
  EXPECT_EQ(W().DBNavigator1->Widget()->focusPolicy() & Qt::TabFocus, 0);
}

// First and Prior are off because nothing lies before the current row, Post and Cancel because no
// edit is pending.
TEST_F(Form1Test, NavigatorStartsOnTheFirstRow) {
  EXPECT_EQ(EnabledButtons(), "Next Last Insert Delete Edit Refresh");
}

// At scale 1 the controls reach 553 to the right (8 + 545) and 160 down (40 + 120). A width of 500
// is therefore too narrow and a height of 120 too low, while 900 by 600 holds everything. The
// checks retry because the bars may change only once events have been processed.
TEST_F(Form1Test, ScrollBarsComeWhenTheClientAreaIsSmallerThanTheControls) {
  QScrollArea* area = W().ScrollArea();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  const QRect before = Grid().Widget()->geometry();
  W().Widget()->resize(500, 300);
  QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
  QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
  W().Widget()->resize(800, 120);
  QTRY_VERIFY(area->verticalScrollBar()->isVisible());
  QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
  W().Widget()->resize(900, 600);
  QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
  QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
  // Resizing brings the bars but neither moves nor stretches the grid.
  EXPECT_EQ(Grid().Widget()->geometry(), before);
}

TEST_F(Form1Test, DestroyingWritesPostedChangesButNotAPendingRow) {
  AddNames("Zeca Posted");
  // Left without a Post, so the row is still being inserted when the window goes.
  Table().Append();
  Table().FieldByName("Nome")->SetAsString("Yara Pending");
  Destroy();
  // Read straight from disk, since Destroy has cleared Form1 and Table() can no longer be used.
  std::ifstream in(InFolder("cadastro.xml"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Zeca Posted"), std::string::npos);
  EXPECT_EQ(text.str().find("Yara Pending"), std::string::npos);
}

// Has no SetUp of its own, so each test can prepare the folder or the application before the
// window is created.
class Form1Start : public WindowTest {};

// Loading the initial rows doesn't count as a change, so a plain open and close leaves no file
// behind.
TEST_F(Form1Start, NothingIsWrittenWhenNothingChanged) {
  Create();
  Destroy();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(InFolder("cadastro.xml"))));
}

TEST_F(Form1Start, TheLoopAppliesAShowRequestToTheWindow) {
  struct Case {
    TShowRequest request;
    Qt::WindowStates state;
  };
  const Case cases[] = {{TShowRequest::Maximized, Qt::WindowMaximized},
                        {TShowRequest::MinimizedNoActivate, Qt::WindowMinimized},
                        {TShowRequest::Normal, Qt::WindowNoState}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    // Not the fixture's Create, which would show the window itself; here showing it is left to
    // Run.
    App().CreateForm(Form1);
    App().SetShowRequest(c.request);
    Qt::WindowStates state;
    // Queued before the loop starts and fired inside it, after the request has been applied.
    // Terminate is what lets Run return, and the captured locals outlive that call.
    QTimer::singleShot(0, [&] {
      state = W().Widget()->windowState();
      App().Terminate();
    });
    App().Run();
    EXPECT_EQ(state, c.state);
    // The stored frame stays the normal one even while the window is maximized or minimized.
    EXPECT_EQ(W().StoredFrame(), QRect(208, 209, 574, 207));
    // Clears the window so that the next case can create Form1 again under the same application
    // object.
    Destroy();
  }
}

TEST_F(Form1Start, AFailedOpeningLeavesNoWindowAndTheFileUntouched) {
  {
    // The inner block closes the stream, so the text is on disk before CreateForm opens the file.
    std::ofstream bad(InFolder("cadastro.xml"), std::ios::binary);
    bad << "this is no data packet";
  }
  // Starting from a value other than null makes the check below prove that CreateForm resets the
  // pointer on failure.
  Form1 = reinterpret_cast<TForm1*>(this);  // anything but null
  EXPECT_ANY_THROW(App().CreateForm(Form1));
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_TRUE(App().Components().empty());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
  // Binary on both sides, so the comparison is byte for byte: a file that can't be read must not
  // be replaced by a new one.
  std::ifstream in(InFolder("cadastro.xml"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "this is no data packet");
}

}  // namespace
}  // namespace cadastro::test
