// TDBGrid: the keys, with the cell edit box closed and open.
//
// Rows move only through the table's commands, which finish a pending change
// first; the grid's part is to choose the command. With Ctrl held only the
// Ctrl combinations the grid knows act; every other one does nothing.
#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>

#include "ClientDataSet.h"
#include "ConfirmDialog.h"
#include "DBGrid.h"
#include "ExceptionGuard.h"
#include "GridCellEditor.h"

namespace cadastro {

namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool Typable(const QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace) return true;
  const QList<uint> codes = event->text().toUcs4();
  return !codes.isEmpty() && QChar::isPrint(static_cast<char32_t>(codes.front()));
}

// What a key of the grid's own does, alone and with Ctrl.
enum class GridMove {
  kNothing,
  kUp,            // the Up rule: one row up
  kDown,          // the Down rule: one row down, or a new row after the last
  kPageUp,        // a page of rows up
  kPageDown,      // a page of rows down
  kFirstLine,     // the first row on screen
  kLastLine,      // the last row on screen
  kFirstRow,      // the table's first row
  kLastRow,       // the table's last row
  kFirstColumn,
  kLastColumn,
  kPreviousColumn,
  kNextColumn,
  kTab,           // the Tab rule, backwards with Shift
  kBacktab,       // the Tab rule backwards
  kInsert,        // a new row before the current one
  kDelete,        // the Delete rule: confirm, then delete the row
};

struct GridKey {
  int key;
  GridMove alone, withCtrl;
  bool altStops;  // with Alt held the key does nothing
};

constexpr GridKey kGridKeys[] = {
    {Qt::Key_Up, GridMove::kUp, GridMove::kFirstLine, false},
    {Qt::Key_Down, GridMove::kDown, GridMove::kLastLine, false},
    {Qt::Key_PageUp, GridMove::kPageUp, GridMove::kFirstLine, false},
    {Qt::Key_PageDown, GridMove::kPageDown, GridMove::kLastLine, false},
    {Qt::Key_Home, GridMove::kFirstColumn, GridMove::kFirstRow, false},
    {Qt::Key_End, GridMove::kLastColumn, GridMove::kLastRow, false},
    {Qt::Key_Left, GridMove::kPreviousColumn, GridMove::kFirstColumn, false},
    {Qt::Key_Right, GridMove::kNextColumn, GridMove::kLastColumn, false},
    {Qt::Key_Tab, GridMove::kTab, GridMove::kNothing, true},
    {Qt::Key_Backtab, GridMove::kBacktab, GridMove::kNothing, true},
    {Qt::Key_Insert, GridMove::kInsert, GridMove::kNothing, true},
    {Qt::Key_Delete, GridMove::kNothing, GridMove::kDelete, false},
};

const GridKey* FindGridKey(int key) {
  for (const GridKey& k : kGridKeys)
    if (k.key == key) return &k;
  return nullptr;
}

}  // namespace

void TDBGrid::KeyPressed(QKeyEvent* event) {
  TClientDataSet* table = ActiveDataSet();
  if (!table) {
    event->ignore();
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const int key = event->key();
  const int lastColumn = ColumnCount() - 1;
  event->accept();
  Guarded([&] {
    if (const GridKey* gridKey = FindGridKey(key)) {
      if (alt && gridKey->altStops) return;
      switch (ctrl ? gridKey->withCtrl : gridKey->alone) {
        case GridMove::kNothing: break;
        case GridMove::kUp: UpRule(); break;
        case GridMove::kDown: DownRule(); break;
        case GridMove::kPageUp: table->MoveBy(-VisibleLineCount()); break;
        case GridMove::kPageDown: table->MoveBy(VisibleLineCount()); break;
        case GridMove::kFirstLine: MoveToLine(0); break;
        case GridMove::kLastLine: MoveToLine(VisibleLineCount() - 1); break;
        case GridMove::kFirstRow: table->First(); break;
        case GridMove::kLastRow: table->Last(); break;
        case GridMove::kFirstColumn: SetSelectedIndex(0); break;
        case GridMove::kLastColumn: SetSelectedIndex(lastColumn); break;
        case GridMove::kPreviousColumn: SetSelectedIndex(selected_ - 1); break;
        case GridMove::kNextColumn: SetSelectedIndex(selected_ + 1); break;
        case GridMove::kTab: TabRule(shift); break;
        case GridMove::kBacktab: TabRule(true); break;
        case GridMove::kInsert: table->Insert(); break;
        case GridMove::kDelete: DeleteRule(); break;
      }
      return;
    }
    if (ctrl || alt) return;
    if (key == Qt::Key_Escape) {
      EscRule();
    } else if (key == Qt::Key_F2) {
      OpenEditor(false);
    } else if (IsEnter(key)) {
      OpenEditor(true);
    } else if (Typable(event)) {
      // The key replaces the cell's text: open the box with all of it
      // selected and type the key into it.
      OpenEditor(true);
      if (editorOpen_) {
        QKeyEvent copy(event->type(), key, mods, event->text(), event->isAutoRepeat(),
                       static_cast<ushort>(event->count()));
        QCoreApplication::sendEvent(editor_, &copy);
      }
    } else {
      event->ignore();
    }
  });
}

bool TDBGrid::EditorKeyPressed(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const int key = event->key();
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      KeyPressed(event);
      return true;
    case Qt::Key_Escape:
      if (!ctrl && !alt) Guarded([&] { EscRule(); });
      return true;
    case Qt::Key_Delete:
      if (!ctrl) return false;  // deletes text
      Guarded([&] { DeleteRule(); });
      return true;
    case Qt::Key_Insert:
      if (ctrl || alt || shift) return false;  // copy, paste
      KeyPressed(event);
      return true;
    case Qt::Key_F2:
      editor_->deselect();
      editor_->end(false);
      return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      // With Ctrl too these stay in the text.
      if (!ctrl) return false;
      if (key == Qt::Key_Home) editor_->home(shift);
      else editor_->end(shift);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Guarded([&] { CommitEditor(); });
      return true;
    default:
      return false;
  }
}

// Up: an untouched row appended below the last row is dropped; otherwise the
// current row moves one up (which drops an untouched inserted row first).
void TDBGrid::UpRule() {
  TClientDataSet* table = ActiveDataSet();
  if (table->State() == TDataSetState::dsInsert && table->Eof() && !table->Modified() &&
      !editorModified_) {
    table->Cancel();
    return;
  }
  table->Prior();
}

// Down: an untouched new row goes nowhere (an appended one stays, an inserted
// one is dropped); otherwise the current row moves one down, and past the
// last row a new row is appended.
void TDBGrid::DownRule() {
  TClientDataSet* table = ActiveDataSet();
  if (table->State() == TDataSetState::dsInsert && !table->Modified() && !editorModified_) {
    if (!table->Eof()) table->Cancel();
    return;
  }
  table->Next();
  if (table->Eof()) table->Append();
}

// Tab walks the cells of a row and then goes on to the next row (Shift+Tab
// the other way), moving the row as Down and Up do.
void TDBGrid::TabRule(bool backward) {
  if (columns_.empty()) return;
  const int lastColumn = ColumnCount() - 1;
  if (!backward) {
    if (selected_ < lastColumn) {
      SetSelectedIndex(selected_ + 1);
      return;
    }
    DownRule();
    SetSelectedIndex(0);
  } else {
    if (selected_ > 0) {
      SetSelectedIndex(selected_ - 1);
      return;
    }
    UpRule();
    SetSelectedIndex(lastColumn);
  }
}

// Esc undoes the typing in the open box when there is some; otherwise it
// drops the row's changes. Either way the box closes.
void TDBGrid::EscRule() {
  if (editorOpen_ && editorModified_) {
    editor_->setText(FieldText(SelectedField()));
    DropEditor();
    return;
  }
  DropEditor();
  ActiveDataSet()->Cancel();
}

// Ctrl+Delete asks first, and only when there is a row to delete; the
// deletion is for the row asked about, whatever the rows did meanwhile.
void TDBGrid::DeleteRule() {
  TClientDataSet* table = ActiveDataSet();
  if (!table || table->IsEmpty()) return;
  const TClientDataSet::TChosenRow chosen = table->ChosenRow();
  if (!ConfirmDelete()) return;
  table->Delete(chosen);
}

void TDBGrid::MoveToLine(int line) { MoveToRow(top_ + line); }

void TDBGrid::MoveToRow(int displayIndex) {
  TClientDataSet* table = ActiveDataSet();
  const int count = DisplayCount();
  if (!table || count == 0) return;
  const int target = std::clamp(displayIndex, 0, count - 1);
  const int distance = target - CurrentIndex();
  if (distance != 0) table->MoveBy(distance);
}

}  // namespace cadastro
