// The error box: how an error raised while the message loop runs reaches the
// user. A message box captioned with the application title, with the stop
// icon, the error's message and a single OK button.
#pragma once

#include <string>

namespace cadastro {

// The text the box shows: the message with a full stop appended when it is
// not empty and the code of its last character is above that of the full stop
// (0x2E). So "Done." and "Oops!" stay as they are, "No file" and "Why?" get
// one. (In UTF-8 every byte of a non-ASCII character is above 0x2E, so the
// last byte decides as the last character would.)
std::string ErrorBoxText(const std::string& message);

// Shows the box and returns when it is closed. The box has no owner window; it
// is modal to the whole application, so no other window of the program reacts
// to the mouse or the keyboard while it is open. When it closes, the window
// that was active and the control that had the keyboard focus get them back.
// `title` and `message` are UTF-8.
void ShowErrorBox(const std::string& title, const std::string& message);

}  // namespace cadastro
