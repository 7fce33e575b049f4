// The label sizes itself to its caption in the window font and paints its
// background in the window colour.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "Form.h"
#include "Label.h"

namespace cadastro {
namespace {

TEST(Label, TakesTheSizeOfItsCaptionInTheWindowFont) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetBounds(304, 16, 28, 13);
  label->SetCaption("Nome");
  form.Loaded();
  const QFontMetrics fm(form.Font());
  EXPECT_EQ(label->Widget()->geometry(), QRect(304, 16, fm.horizontalAdvance("Nome"), fm.height()));
  label->SetCaption("Nome do cliente");
  EXPECT_EQ(label->Widget()->width(), fm.horizontalAdvance("Nome do cliente"));

  label->SetAutoSize(false);
  EXPECT_EQ(label->Widget()->geometry(), QRect(304, 16, 28, 13));
}

TEST(Label, PaintsItsBackgroundInTheWindowColourUnlessTransparent) {
  TForm form(nullptr);
  form.SetColor(QColor(0x33, 0x66, 0x99));
  auto* label = new TLabel(&form);
  label->SetBounds(10, 10, 0, 0);
  label->SetCaption("Nome");
  form.Loaded();
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  // The bottom-left pixel lies below the "N", on the background.
  const QImage opaque = label->Widget()->grab().toImage();
  EXPECT_EQ(opaque.pixelColor(0, opaque.height() - 1), QColor(0x33, 0x66, 0x99));
  EXPECT_TRUE(label->Widget()->autoFillBackground());
  label->SetTransparent(true);
  EXPECT_FALSE(label->Widget()->autoFillBackground());
}

}  // namespace
}  // namespace cadastro
