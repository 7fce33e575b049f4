// GridCellEditor: the cell edit box of a TDBGrid, a frameless line edit laid
// over the current cell. It holds at most a set number of characters (code
// points, as the table counts them): typed characters beyond it are refused,
// and a pasted text is cut to what still fits. Before its first change of the
// text it asks the grid to put the table into edit; when the grid cannot, the
// change is undone. The keys that act on the grid rather than on the text
// are handed to the grid.
#pragma once

#include <QLineEdit>

namespace cadastro {

class TDBGrid;

class GridCellEditor : public QLineEdit {
 public:
  GridCellEditor(TDBGrid* grid, QWidget* parent);

  // 0: no limit.
  void SetMaxChars(int count) { maxChars_ = count; }
  int MaxChars() const { return maxChars_; }

  static int CodePoints(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Snapshot {
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
  };
  Snapshot Capture() const;
  void Restore(const Snapshot& state);
  // Applies the rules to a change just made on top of `before`: too long,
  // or not allowed by the table, and it is undone.
  void Review(const Snapshot& before);
  // Inserts the clipboard's text, cut to the characters that still fit and
  // to its first line.
  void InsertClipboard();

  TDBGrid* grid_;
  int maxChars_ = 0;
};

}  // namespace cadastro
