// Screen-reader access to the custom-painted controls. The grid's widget is
// presented as a table: one cell per field of every row the grid can show,
// named by the text the grid paints there, with the column titles as the
// column header cells; the current cell is the table's selected and, while
// the grid has the focus, focused cell, and a move of it is announced. The
// navigator's buttons need nothing here: they are plain buttons whose
// accessible names are their hint texts.
#pragma once

class QAccessibleEvent;

namespace cadastro {

// Installs the accessibility factory for the grid's widget. REQUIRES: a
// QApplication exists. Calling it again does nothing. The application object
// calls it as it starts.
void InstallAccessibleInterfaces();

// Where the grid's announcements go: QAccessible::updateAccessibility, which
// passes them on only while a reader is listening. Tests, which have no
// reader, take them instead; null restores the default. Returns the previous
// receiver.
using AccessibleAnnouncer = void (*)(QAccessibleEvent* event);
AccessibleAnnouncer SetAccessibleAnnouncer(AccessibleAnnouncer announcer);

}  // namespace cadastro
