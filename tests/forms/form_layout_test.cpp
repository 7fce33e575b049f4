// The form: stored outer geometry, scaling by the measured text height,
// automatic scroll bars, the controls' place in the client area, the tab order
// and the first focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <memory>

#include "Edit.h"
#include "Form.h"

namespace cadastro {
namespace {

// A control with a plain widget.
class TBox : public TControl {
 public:
  // A bare QWidget has no minimum size or size rule of its own, so its geometry shows exactly what
  // the form assigned.
  explicit TBox(TComponent* owner) : TControl(owner) { SetWidget(new QWidget); }
};

// Tests set up the form and its controls first, then call Loaded(), which scales and places the
// controls, and then Show().
class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    form.SetLeft(208);
    form.SetTop(209);
    form.SetWidth(574);
    form.SetHeight(207);
  }
  // The form is loaded as a window definition would leave it.
  template <class T>
  T* Add(const char* name, int left, int top, int width, int height) {
    // The form owns the control and destroys it, so tests keep plain pointers and delete nothing.
    auto* c = new T(&form);
    c->SetName(name);
    c->SetBounds(left, top, width, height);
    return c;
  }
  // Must stay declared before `form`: members are initialised in declaration order, and the
  // reference is bound to what this pointer holds.
  std::unique_ptr<TForm> owned = std::make_unique<TForm>(nullptr);
  TForm& form = *owned;
};

TEST_F(FormTest, StoredGeometryIsTheOuterFrame) {
  form.Loaded();
  form.Show();
  // The frame is added by the window system, so frameGeometry() can be relied on only once the
  // window is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  EXPECT_EQ(form.Widget()->frameGeometry(), QRect(208, 209, 574, 207));
}

TEST_F(FormTest, ControlsAreScaledByTheMeasuredTextHeightButNotTheWindow) {
  TBox* grid = Add<TBox>("Grid", 8, 40, 545, 120);
  QFont big = form.Font();
  big.setPixelSize(22);
  form.SetFont(big);
  // The form divides the measured height by 13 unless SetTextHeight() says otherwise, and this
  // test leaves that alone.
  const double factor = TForm::MeasureTextHeight(big) / 13.0;
  // With a factor near 1 the scaled and unscaled bounds would nearly coincide and the test would
  // prove little.
  ASSERT_GT(factor, 1.2);
  form.Loaded();
  auto s = [factor](int v) { return static_cast<int>(std::lround(v * factor)); };
  EXPECT_DOUBLE_EQ(form.ScaleFactor(), factor);
  // The edges are scaled and rounded, and the size is their difference. At a measured height of
  // 28, top 40 becomes 86 and bottom 160 becomes 345, so the height is 259, where scaling 120
  // directly would give 258.
  EXPECT_EQ(grid->Widget()->geometry(), QRect(s(8), s(40), s(553) - s(8), s(160) - s(40)));
  form.Show();
  EXPECT_EQ(form.Widget()->frameGeometry().size(), QSize(574, 207));
}

TEST_F(FormTest, NoScalingWhenTheTextHeightIsAsDesignedOrScalingIsOff) {
  TBox* grid = Add<TBox>("Grid", 8, 40, 545, 120);
  QFont big = form.Font();
  big.setPixelSize(22);
  form.SetFont(big);
  // The font is still the large one, so only this switch keeps the bounds as designed.
  form.SetScaled(false);
  form.Loaded();
  EXPECT_EQ(grid->Widget()->geometry(), QRect(8, 40, 545, 120));

  TForm designed(nullptr);
  TBox* other = new TBox(&designed);
  other->SetBounds(8, 40, 545, 120);
  // Design height and measured height are now the same number, so the factor is exactly 1 whatever
  // font the machine has.
  designed.SetTextHeight(TForm::MeasureTextHeight(designed.Font()));
  designed.Loaded();
  EXPECT_EQ(designed.ScaleFactor(), 1.0);
  EXPECT_EQ(other->Widget()->geometry(), QRect(8, 40, 545, 120));
  EXPECT_EQ(other->Widget()->parentWidget(), designed.ClientArea());
}

TEST_F(FormTest, ScrollBarsAppearOnlyWhenTheClientAreaIsSmallerThanTheControls) {
  TBox* grid = Add<TBox>("Grid", 8, 40, 545, 120);
  Add<TBox>("Search", 344, 8, 209, 21);
  form.Loaded();
  // The farthest right and bottom edges of the controls: 8 + 545 = 344 + 209 = 553, and 40 + 120 =
  // 160.
  EXPECT_EQ(form.ContentExtent(), QSize(553, 160));
  form.Show();
  QScrollArea* area = form.ScrollArea();
  struct Case {
    QSize client;
    bool horizontal, vertical;
  };
  // 552 and 159 are one pixel short of the extent. The other dimension has 40 or more pixels to
  // spare, so the room one bar takes does not call up the second. The last case checks that both
  // bars go away again.
  const Case cases[] = {{{600, 200}, false, false},
                        {{552, 200}, true, false},
                        {{600, 159}, false, true},
                        {{400, 100}, true, true},
                        {{900, 600}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1x%2").arg(c.client.width()).arg(c.client.height()).toStdString());
    form.Widget()->resize(c.client);
    // The bars follow the resize through the event loop, so their state is polled, not read once.
    QTRY_COMPARE(area->horizontalScrollBar()->isVisible(), c.horizontal);
    QTRY_COMPARE(area->verticalScrollBar()->isVisible(), c.vertical);
    // Anchored at the left and top: the controls never move or grow.
    EXPECT_EQ(grid->Widget()->geometry(), QRect(8, 40, 545, 120));
  }
}

TEST_F(FormTest, TabStopsFollowTheTabOrderAndTheFirstTakesTheFocus) {
  // Created in the reverse of the tab order, so a form that went by creation order would fail.
  TEdit* third = Add<TEdit>("Third", 10, 10, 100, 21);
  third->SetTabOrder(2);
  TEdit* skipped = Add<TEdit>("Skipped", 10, 40, 100, 21);
  skipped->SetTabOrder(1);
  // Its tab order lies between the other two, so Tab from First would land here if the flag were
  // ignored.
  skipped->SetTabStop(false);
  TEdit* first = Add<TEdit>("First", 10, 70, 100, 21);
  first->SetTabOrder(0);
  form.Loaded();
  ASSERT_EQ(form.TabStops(), (std::vector<TControl*>{first, third}));
  form.Show();
  // Qt reports no focus widget until the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  EXPECT_EQ(QApplication::focusWidget(), first->Widget());

  // Tab and Shift+Tab wrap between the two tab stops, passing the other.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), third->Widget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), first->Widget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), third->Widget());
  // A control that is no tab stop still takes the focus by a click.
  QTest::mouseClick(skipped->Widget(), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), skipped->Widget());
}

}  // namespace
}  // namespace cadastro
