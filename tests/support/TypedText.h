// Typing a text as a user would, one key per character, into whichever widget
// has the focus at that character (the first key may open an edit box that
// takes the rest).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace cadastro::test {

// Characters outside ASCII have no key of their own: they arrive as a key
// event carrying the text, as an input method delivers them.
void TypeText(const std::function<QWidget*()>& focusWidget, const QString& text);

}  // namespace cadastro::test
