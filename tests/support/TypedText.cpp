/*
 * Walks the text by UCS-4 code point, so that an emoji, two QChars in a QString, goes out as one
 * key event.
 */
#include "TypedText.h"

#include <QTest>
#include <QWidget>

namespace cadastro::test {

void TypeText(const std::function<QWidget*()>& focusWidget, const QString& text) {
  for (char32_t code : text.toUcs4()) {
    if (code < 0x80) {
      QTest::keyClick(focusWidget(), static_cast<char>(code));
    } else {
      QTest::sendKeyEvent(QTest::KeyAction::Click, focusWidget(), Qt::Key_unknown,
                          QString::fromUcs4(&code, 1), Qt::NoModifier);
    }
  }
}

}  // namespace cadastro::test
