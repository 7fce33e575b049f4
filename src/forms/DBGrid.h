// TDBGrid: the data-aware grid. It lists the rows of a table (through a
// TDataSource) in lines under a title row, with an indicator column that
// marks the current row with the table's state, and lets the user move,
// insert, edit and delete rows with the keyboard, the mouse and the vertical
// scroll bar. Every change it makes goes through the table's row commands or
// sets a field's text; the table answers with notifications, from which the
// grid keeps its lines.
//
// The widget is a custom-painted scroll area (GridView). It is virtual: it
// asks the table only for the rows on its lines, so its cost does not depend
// on the number of rows.
//
// Lines and rows. The rows the grid shows are the table's display list (the
// view, plus the new row while inserting). TopRow() is the display index on
// line 0; the current row's line is its display index minus TopRow(). The
// current row is always on a line that is fully visible.
//
// Every input handler runs its commands under Guarded: an error ends that
// input and reaches the application's error box.
#pragma once

#include <QFont>
#include <QMetaObject>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Control.h"
#include "DataLink.h"
#include "GridGeometry.h"

class QLineEdit;
class QScrollBar;
class QWidget;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QPainter;

namespace cadastro {

class TColumn;
class TDataSource;
class TClientDataSet;
class TField;
class GridView;
class GridCellEditor;
class GridDataLink;

class TDBGrid : public TControl {
 public:
  static constexpr int kMinColumnWidth = 4;

  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;
  const char* ClassName() const override { return "TDBGrid"; }

  // ---- Settings ----
  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  // Runs when the left button is released over the title of a data column;
  // receives that column. The handler's errors reach the error box.
  void SetOnTitleClick(std::function<void(TColumn*)> handler);
  // The font of the title row. Until it is set, the title row uses the
  // grid's own font.
  void SetTitleFont(const QFont& font);
  QFont TitleFont() const;

  // ---- Columns ----
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // REQUIRES: 0 <= index < ColumnCount().
  TColumn* Column(int index) const;
  // The current column (0 for the first); 0 when there are no columns.
  int SelectedIndex() const { return selected_; }
  // Makes another column current. The text pending in the cell edit box is
  // written into the row first (the row stays in edit or insert). May throw.
  void SetSelectedIndex(int index);
  TField* SelectedField() const;

  // ---- Lines ----
  // Data lines that fit whole into the grid (at least one).
  int VisibleLineCount() const;
  // Display index of the row on the first line.
  int TopRow() const { return top_; }
  // The current row's line, or -1 when there is no current row.
  int CurrentLine() const;

  // ---- The cell edit box ----
  QLineEdit* CellEditor() const;
  bool EditorOpen() const { return editorOpen_; }
  // The changed mark: a key changed the box's text since it was last
  // written into the row or reloaded from it.
  bool EditorModified() const { return editorModified_; }

  // ---- Where things are, in viewport coordinates ----
  QWidget* Viewport() const;
  QScrollBar* VerticalScrollBar() const;
  // The data cell of `column` on data line `line` (column -1: the indicator
  // cell of that line), and a column's title cell (-1: the corner).
  QRect CellRect(int column, int line) const;
  QRect TitleRect(int column) const;

  // The bound table while it is open through an enabled data source; null
  // otherwise.
  TClientDataSet* ActiveDataSet() const;

  void Notification(TComponent* component, bool removing) override;

 private:
  friend class TColumn;
  friend class GridView;
  friend class GridDataLink;
  friend class GridCellEditor;

  enum class Press { None, Plain, Title, Resize };

  // ---- Notifications from the table (DBGrid.cpp) ----
  void LinkActiveChanged();
  void LinkDataSetChanged(TRowsChange change);
  void LinkDataSetScrolled(int distance);
  void LinkRecordChanged(TField* field);
  void LinkEditingChanged();
  // Writes the cell edit box's text into the current row's field when its
  // changed mark is set, and clears the mark. May throw (the mark stays).
  void WritePendingText();

  // ---- Columns and geometry (DBGrid.cpp) ----
  void BuildDefaultColumns();
  int DefaultColumnWidth(const TField& field, const std::string& title) const;
  void ColumnsResized();
  void MoveColumn(int from, int to);
  void FontChanged();
  GridGeometry Geometry() const;
  int DisplayCount() const;
  int CurrentIndex() const;

  // ---- Lines (DBGrid.cpp) ----
  // Places the rows on the lines after a change of the rows or of the
  // current row, per the kind of change, then redraws.
  void SyncLines(std::optional<TRowsChange> change);
  void EnsureColumnVisible(int column);
  void UpdateScrollBars();
  void UpdateVerticalScrollBar();
  void UpdateHorizontalScrollBar();
  void HorizontalScrolled(int offset);
  void Resized();

  // ---- The cell edit box (DBGrid.cpp) ----
  void OpenEditor(bool selectAll);
  // Hides the box without writing its text; the changed mark is dropped.
  void DropEditor();
  // Writes the pending text, then hides the box.
  void CommitEditor();
  void PlaceEditor();
  QString FieldText(TField* field) const;
  // For the cell edit box: whether its text may change now, and putting the
  // table into edit for the first change (false: the change is refused; an
  // error has been shown).
  bool EditorMayChange() const;
  bool BeginEditorChange();
  void EditorChanged();

  // ---- Focus (DBGrid.cpp) ----
  bool WithinGrid(const QWidget* widget) const;
  void TakeFocus();
  void FocusLeft();

  // ---- Keys (GridKeys.cpp) ----
  void KeyPressed(QKeyEvent* event);
  // A key pressed in the open cell edit box; true when the grid took it.
  bool EditorKeyPressed(QKeyEvent* event);
  void UpRule();
  void DownRule();
  void TabRule(bool backward);
  void EscRule();
  void DeleteRule();
  void MoveToLine(int line);
  void MoveToRow(int displayIndex);

  // ---- Mouse and scroll bar (GridMouse.cpp) ----
  void MousePressed(QMouseEvent* event, bool doubleClick);
  void MouseMoved(QMouseEvent* event);
  void MouseReleased(QMouseEvent* event);
  void WheelTurned(QWheelEvent* event);
  void TitlePressed(QMouseEvent* event, const GridGeometry& geometry);
  void CellPressed(QMouseEvent* event, const GridGeometry& geometry);
  void ScrollAction(int action);
  void ScrollThumbReleased();

  // ---- Painting (GridPaint.cpp) ----
  void Paint(QPainter& painter, const QRect& area) const;
  void PaintTitles(QPainter& painter, const GridGeometry& g, const QRect& area) const;
  void PaintLine(QPainter& painter, const GridGeometry& g, const QRect& area, int line,
                 int row) const;

  std::unique_ptr<GridDataLink> link_;
  GridView* view_ = nullptr;         // owned by TControl
  GridCellEditor* editor_ = nullptr;  // a child of the viewport
  std::vector<std::unique_ptr<TColumn>> columns_;
  std::function<void(TColumn*)> onTitleClick_;
  std::optional<QFont> titleFont_;
  QMetaObject::Connection focusWatch_;  // the application's focus changes

  int top_ = 0;           // display index on line 0
  int lastCurrent_ = -1;  // the current display index when lines were last placed
  int selected_ = 0;      // current column
  int horizontalOffset_ = 0;

  bool editorOpen_ = false;
  bool editorModified_ = false;
  bool writing_ = false;        // the grid itself is setting a field
  bool enteringEdit_ = false;   // the grid is putting the table into edit

  Press press_ = Press::None;
  int pressColumn_ = -1;  // the column being dragged or resized
  int dropPlace_ = -1;    // where a dragged column would go
  int wheelDelta_ = 0;    // wheel turn not yet worth a row
};

}  // namespace cadastro
