#include "GridCellEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <memory>

#include "DBGrid.h"

namespace cadastro {

GridCellEditor::GridCellEditor(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  setFrame(false);
  setAcceptDrops(false);
  // The limit is counted in code points by Review; the box's own limit
  // counts UTF-16 units and would refuse characters outside the BMP early.
  setMaxLength(32767);
  hide();
}

int GridCellEditor::CodePoints(const QString& text) {
  int count = 0;
  for (QChar c : text)
    if (!c.isLowSurrogate()) ++count;
  return count;
}

bool GridCellEditor::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void GridCellEditor::keyPressEvent(QKeyEvent* event) {
  if (grid_->EditorKeyPressed(event)) return;
  const Snapshot before = Capture();
  if (event->matches(QKeySequence::Paste)) {
    InsertClipboard();
  } else {
    QLineEdit::keyPressEvent(event);
  }
  // A key the box has no use for must not travel on to the grid, where it
  // would act on the rows.
  event->accept();
  Review(before);
}

void GridCellEditor::inputMethodEvent(QInputMethodEvent* event) {
  const Snapshot before = Capture();
  QLineEdit::inputMethodEvent(event);
  Review(before);
}

void GridCellEditor::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  // The menu's Paste must cut the text to what fits, like the keys do.
  const QKeySequence paste(QKeySequence::Paste);
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (action->text().contains(paste.toString(QKeySequence::NativeText))) {
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this] { InsertClipboard(); });
    }
  }
  const Snapshot before = Capture();
  menu->exec(event->globalPos());
  Review(before);
}

GridCellEditor::Snapshot GridCellEditor::Capture() const {
  Snapshot s;
  s.text = text();
  s.cursor = cursorPosition();
  if (hasSelectedText()) {
    s.selectionStart = selectionStart();
    s.selectionLength = static_cast<int>(selectedText().size());
  }
  return s;
}

void GridCellEditor::Restore(const Snapshot& state) {
  setText(state.text);
  if (state.selectionStart >= 0) {
    // Keep the caret at the end of the selection it was at.
    if (state.cursor == state.selectionStart)
      setSelection(state.selectionStart + state.selectionLength, -state.selectionLength);
    else
      setSelection(state.selectionStart, state.selectionLength);
  } else {
    setCursorPosition(state.cursor);
  }
}

void GridCellEditor::Review(const Snapshot& before) {
  if (text() == before.text) return;
  if (maxChars_ > 0 && CodePoints(text()) > maxChars_) {
    Restore(before);
    return;
  }
  if (!grid_->EditorMayChange()) {
    const Snapshot after = Capture();
    Restore(before);
    if (!grid_->BeginEditorChange()) return;
    Restore(after);
  }
  grid_->EditorChanged();
}

void GridCellEditor::InsertClipboard() {
  QString clip = QApplication::clipboard()->text();
  const qsizetype lineBreak = clip.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  if (lineBreak >= 0) clip.truncate(lineBreak);
  if (clip.isEmpty() && !hasSelectedText()) return;
  if (maxChars_ > 0) {
    const int room = maxChars_ - (CodePoints(text()) - CodePoints(selectedText()));
    int units = 0;
    for (int taken = 0; units < clip.size() && taken < room; ++taken)
      units += (clip.at(units).isHighSurrogate() && units + 1 < clip.size()) ? 2 : 1;
    clip.truncate(units);
  }
  insert(clip);
}

}  // namespace cadastro
