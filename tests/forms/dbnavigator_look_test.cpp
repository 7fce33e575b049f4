// The navigator's layout, hints and glyphs.
#include <gtest/gtest.h>

#include <ostream>

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "Component.h"
#include "DBNavigator.h"
#include "NavigatorGlyphs.h"

namespace cadastro {
namespace {

TEST(NavigatorLookTest, HintsAreTheStandardTextsAndTheAccessibleNames) {
  const char* expected[kNavigateBtnCount] = {"First record", "Prior record", "Next record", "Last record",
                                             "Insert record", "Delete record", "Edit record", "Post edit",
                                             "Cancel edit", "Refresh data"};
  TDBNavigator nav(nullptr);
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const auto button = static_cast<TNavigateBtn>(i);
    EXPECT_EQ(expected[i], TDBNavigator::Hint(button));
    EXPECT_EQ(expected[i], nav.Button(button)->accessibleName().toStdString());
    EXPECT_TRUE(nav.Button(button)->toolTip().isEmpty()) << expected[i];
  }
}

struct SizeCase {
  int width, height;  // as set
  int barWidth, barHeight;
  int firstWidth, lastLeft;  // the first button's width, the last one's left edge
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class NavigatorSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NavigatorSizeTest, ButtonsShareTheBarEvenlyWithoutGaps) {
  const SizeCase& c = GetParam();
  TDBNavigator nav(nullptr);
  nav.SetBounds(8, 8, c.width, c.height);
  const QRect bar = nav.Widget()->geometry();
  EXPECT_EQ(QRect(8, 8, c.barWidth, c.barHeight), bar);
  int right = 0;
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const QRect g = nav.Button(static_cast<TNavigateBtn>(i))->geometry();
    EXPECT_EQ(right, g.left()) << i;
    EXPECT_EQ(QSize(c.barWidth / kNavigateBtnCount, c.barHeight), g.size()) << i;
    right = g.left() + g.width();
  }
  EXPECT_EQ(c.barWidth, right);
  EXPECT_EQ(c.firstWidth, nav.Button(nbFirst)->width());
  EXPECT_EQ(c.lastLeft, nav.Button(nbRefresh)->x());
}

INSTANTIATE_TEST_SUITE_P(Sizes, NavigatorSizeTest,
                         ::testing::Values(SizeCase{240, 25, 240, 25, 24, 216},  // the window's bar
                                           SizeCase{247, 25, 240, 25, 24, 216},  // rounded down
                                           SizeCase{120, 10, 200, 18, 20, 180},  // the minimum
                                           SizeCase{300, 40, 300, 40, 30, 270}));

TEST(NavigatorLookTest, ScaledLayoutKeepsTheRules) {
  TDBNavigator nav(nullptr);
  nav.SetBounds(8, 8, 240, 25);
  nav.SetScale(16.0 / 13.0);  // a font one size up: 295.4 -> 295 -> 290 wide
  EXPECT_EQ(QSize(290, 31), nav.Widget()->size());
  EXPECT_EQ(QSize(29, 31), nav.Button(nbPost)->size());
}

QImage Render(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget->render(&image);
  return image;
}

TEST(NavigatorLookTest, ADisabledButtonShowsItsGreyedGlyph) {
  TDBNavigator nav(nullptr);
  nav.SetBounds(0, 0, 240, 25);
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    QWidget* button = nav.Button(static_cast<TNavigateBtn>(i));
    button->setEnabled(true);
    const QImage normal = Render(button);
    button->setEnabled(false);
    EXPECT_NE(normal, Render(button)) << TDBNavigator::Hint(static_cast<TNavigateBtn>(i));
  }
}

// The glyph alone, on a plain face: some pixels differ from the face, the ten
// glyphs all differ, and the greyed form differs from the normal one.
TEST(NavigatorLookTest, GlyphsAreDistinctAndTheGreyedFormDiffers) {
  QPalette palette;
  std::vector<QImage> normals;
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const auto button = static_cast<TNavigateBtn>(i);
    auto draw = [&](bool enabled) {
      QImage image(32, 32, QImage::Format_RGB32);
      image.fill(palette.color(QPalette::Button));
      QPainter painter(&image);
      PaintNavigatorGlyph(painter, button, QRectF(0, 0, 32, 32), enabled, palette);
      return image;
    };
    const QImage normal = draw(true), greyed = draw(false);
    QImage face(32, 32, QImage::Format_RGB32);
    face.fill(palette.color(QPalette::Button));
    EXPECT_NE(face, normal) << TDBNavigator::Hint(button);
    EXPECT_NE(face, greyed) << TDBNavigator::Hint(button);
    EXPECT_NE(normal, greyed) << TDBNavigator::Hint(button);
    for (size_t j = 0; j < normals.size(); ++j)
      EXPECT_NE(normals[j], normal) << TDBNavigator::Hint(button) << " looks like button " << j;
    normals.push_back(normal);
  }
}

TEST(NavigatorLookTest, GlyphsStaySharpAtTwiceTheDevicePixelRatio) {
  // In a 24-pixel box the minus sign's bar runs from 10.5 to 13.5 logical
  // pixels: a picture drawn at one pixel per unit and scaled up would blur
  // those edges; drawn as a path at twice the density they fall on whole
  // device pixels, 21 to 27.
  QImage image(48, 48, QImage::Format_RGB32);
  image.setDevicePixelRatio(2.0);
  image.fill(Qt::white);
  QPalette palette;
  palette.setColor(QPalette::ButtonText, Qt::black);
  {
    QPainter painter(&image);
    PaintNavigatorGlyph(painter, nbDelete, QRectF(0, 0, 24, 24), true, palette);
  }
  EXPECT_EQ(qRgb(255, 255, 255), image.pixel(24, 20));
  EXPECT_EQ(qRgb(0, 0, 0), image.pixel(24, 21));
  EXPECT_EQ(qRgb(0, 0, 0), image.pixel(24, 26));
  EXPECT_EQ(qRgb(255, 255, 255), image.pixel(24, 27));
}

TEST(NavigatorLookTest, ButtonsAreRaisedAndSinkWhilePressed) {
  TDBNavigator nav(nullptr);
  nav.SetBounds(0, 0, 240, 25);
  auto* button = static_cast<QAbstractButton*>(nav.Button(nbInsert));
  button->setEnabled(true);
  const QImage raised = Render(button);
  // The top-left edge is lit when raised.
  EXPECT_GT(qGray(raised.pixel(1, 1)), qGray(raised.pixel(button->width() - 2, button->height() - 2)));
  button->setDown(true);
  const QImage sunken = Render(button);
  EXPECT_NE(raised, sunken);
  EXPECT_LT(qGray(sunken.pixel(1, 1)), qGray(raised.pixel(1, 1)));
}

}  // namespace
}  // namespace cadastro
