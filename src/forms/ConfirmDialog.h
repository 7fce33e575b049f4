// The delete confirmation that the navigator and the grid ask before Delete.
#pragma once

namespace cadastro {

// A modal dialog centred on the screen: caption "Confirm", question icon,
// text "Delete record?", buttons "OK" (default) and "Cancel" (Esc). Returns
// false for Cancel, Esc and closing the dialog, true for every other answer.
bool ConfirmDelete();

}  // namespace cadastro
