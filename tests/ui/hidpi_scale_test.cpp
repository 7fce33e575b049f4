// The register window on a screen scaled by 2. The layout is kept in
// device-independent pixels, so the window and its controls keep the sizes
// they have on a normal screen, and the custom-painted parts (navigator
// glyphs, the grid's indicator mark, its lines) are drawn at the screen's
// resolution, not drawn at 1x and blown up.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "DBGrid.h"
#include "DBNavigator.h"
#include "GridGeometry.h"
#include "GridIndicator.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

// The whole test program runs on a screen scaled by 2: the factor must be in
// place before the application object of the test run is made.
const bool kScreenScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

class HiDpiTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kScreenScaled);
    Create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W().Widget()));
    shot_ = W().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // A widget's area, in the physical pixels of the window's picture.
  QRect Physical(QWidget* widget, QRect area) const {
    const QPoint at = widget->mapTo(W().Widget(), area.topLeft());
    const double r = shot_.devicePixelRatio();
    return QRect(static_cast<int>(std::lround(at.x() * r)), static_cast<int>(std::lround(at.y() * r)),
                 static_cast<int>(std::lround(area.width() * r)),
                 static_cast<int>(std::lround(area.height() * r)));
  }

  QImage shot_;
};

// How an area of the picture was drawn: its distinct colours, and whether
// any block of 2 x 2 physical pixels on the even grid holds more than one
// colour. A 1x drawing blown up to 2x is made of uniform blocks only.
struct Drawing {
  size_t colours = 0;
  bool finerThanLogicalPixels = false;
};

Drawing Examine(const QImage& image, const QRect& area) {
  Drawing d;
  std::set<QRgb> colours;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) colours.insert(image.pixel(x, y));
  d.colours = colours.size();
  for (int y = inside.top() & ~1; y + 1 <= inside.bottom(); y += 2)
    for (int x = inside.left() & ~1; x + 1 <= inside.right(); x += 2) {
      const QRgb p = image.pixel(x, y);
      if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
        d.finerThanLogicalPixels = true;
    }
  return d;
}

TEST_F(HiDpiTest, LayoutKeepsItsDeviceIndependentGeometry) {
  QWidget* window = W().Widget();
  ASSERT_DOUBLE_EQ(window->devicePixelRatioF(), 2.0);

  // The scaling rule reads the text height in device-independent pixels: the
  // same height a screen of ratio 1 gives. Measured in the physical pixels of
  // this screen it would be twice as large and every control would double.
  QImage normalScreen(1, 1, QImage::Format_RGB32);
  normalScreen.setDotsPerMeterX(3780);  // 96 pixels per inch
  normalScreen.setDotsPerMeterY(3780);
  const int normalHeight = QFontMetrics(W().Font(), &normalScreen).boundingRect("0").height();
  const double k = W().ScaleFactor();
  EXPECT_DOUBLE_EQ(k, normalHeight == 13 ? 1.0 : normalHeight / 13.0);

  EXPECT_EQ(window->frameGeometry().size(), QSize(574, 207));
  auto s = [k](int v) { return static_cast<int>(std::lround(v * k)); };
  auto scaled = [&s](int l, int t, int w, int h) {
    return QRect(s(l), s(t), s(l + w) - s(l), s(t + h) - s(t));
  };
  EXPECT_EQ(Grid().Widget()->geometry(), scaled(8, 40, 545, 120));
  EXPECT_EQ(W().DBNavigator1->Widget()->geometry(), scaled(8, 8, 240, 25));
  EXPECT_EQ(W().DBNavigator1->Button(nbFirst)->size(), QSize(s(240) / 10, s(25)));

  // The picture of the window has twice as many pixels each way.
  EXPECT_EQ(shot_.devicePixelRatio(), 2.0);
  EXPECT_EQ(shot_.size(), window->size() * 2);
}

TEST_F(HiDpiTest, GlyphsAndMarksAreDrawnAtTheScreensResolution) {
  struct Case {
    const char* what;
    QWidget* widget;
    QRect area;  // in the widget's device-independent pixels
  };
  QWidget* next = W().DBNavigator1->Button(nbNext);
  QWidget* first = W().DBNavigator1->Button(nbFirst);  // disabled: greyed glyph
  const QRect indicator = Grid().CellRect(GridGeometry::kIndicator, Grid().CurrentLine());
  const QRect mark = IndicatorMark(TDataSetState::dsBrowse, indicator).boundingRect().toAlignedRect();
  const Case cases[] = {
      {"the Next glyph", next, next->rect().adjusted(4, 4, -4, -4)},
      {"the greyed First glyph", first, first->rect().adjusted(4, 4, -4, -4)},
      {"the indicator mark", Grid().Viewport(), mark.adjusted(-1, -1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawing d = Examine(shot_, Physical(c.widget, c.area));
    // Anti-aliased edges: shades between the shape and its background.
    EXPECT_GT(d.colours, 3u);
    EXPECT_TRUE(d.finerThanLogicalPixels);
  }
}

TEST_F(HiDpiTest, GridLinesAreOneDeviceIndependentPixelWide) {
  // Down the middle of the first data column, from the first data line to
  // the third: the lines between them are two physical rows each, sharp (no
  // shade of them beside), not one hairline row and not blurred.
  const QRgb lineColour = Grid().Widget()->palette().color(QPalette::Midlight).rgb();
  const QRect first = Grid().CellRect(0, 0);
  const QRect third = Grid().CellRect(0, 2);
  const QRect down = Physical(Grid().Viewport(), QRect(first.center().x(), first.center().y(), 1,
                                                       third.center().y() - first.center().y()));
  std::string runs;  // the length of each run of line colour, top to bottom
  int run = 0;
  for (int y = down.top(); y <= down.bottom(); ++y) {
    if ((shot_.pixel(down.x(), y) & 0xFFFFFF) == (lineColour & 0xFFFFFF)) {
      ++run;
    } else if (run > 0) {
      runs += std::to_string(run) + " ";
      run = 0;
    }
  }
  EXPECT_EQ(runs, "2 2 ");
}

}  // namespace
}  // namespace cadastro::test
