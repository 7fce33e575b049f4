// The grid as an accessible table. The grid paints its cells itself, so
// there are no widgets for a screen reader to find: the table interface here
// answers from the same sources the painting uses (the table's display list,
// the grid's columns and its geometry), row by row on demand, so that a grid
// over a million rows costs no more than one over four until a reader walks
// its cells.
//
// Children of the table, in order: the column header cells (the title row),
// then the data cells row after row. Cell interfaces are made on first
// request and kept for the life of the grid's widget, so a reader gets the
// same object, and the same id, for the same place each time.
#include "AccessibleGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "ClientDataSet.h"
#include "Column.h"
#include "DBGrid.h"
#include "Field.h"
#include "GridView.h"

namespace cadastro {

namespace {

constexpr int kTitleRow = -1;

AccessibleAnnouncer announcer = nullptr;

void Announce(QAccessibleEvent* event) {
  if (announcer) announcer(event);
  else QAccessible::updateAccessibility(event);
}

// The place of the current cell: display index and column, or (-1, -1).
struct CellPlace {
  int row = -1;
  int column = -1;
  bool operator==(const CellPlace& other) const {
    return row == other.row && column == other.column;
  }
  bool operator!=(const CellPlace& other) const { return !(*this == other); }
};

CellPlace CurrentCell(const TDBGrid& grid) {
  const TClientDataSet* table = grid.ActiveDataSet();
  if (!table || grid.ColumnCount() == 0) return {};
  const int row = table->DisplayIndex();
  if (row < 0) return {};
  return {row, grid.SelectedIndex()};
}

int RowCount(const TDBGrid& grid) {
  const TClientDataSet* table = grid.ActiveDataSet();
  return table ? table->DisplayCount() : 0;
}

// The child index of a cell among the table's children.
int ChildIndex(const TDBGrid& grid, int row, int column) {
  return (row + 1) * grid.ColumnCount() + column;
}

// Whether the grid itself (not its cell edit box) has the keyboard focus.
bool GridFocused(const GridView* view) { return view->hasFocus(); }

class AccessibleGrid;

// One cell: a data cell of a row (row >= 0) or a column's title cell
// (row == kTitleRow). It refers to its place, not to a row of the table: a
// reader that holds it sees whatever row the place shows now.
class AccessibleGridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  AccessibleGridCell(GridView* view, TDBGrid* grid, int row, int column)
      : view_(view), grid_(grid), row_(row), column_(column) {}

  bool IsTitle() const { return row_ == kTitleRow; }
  bool Of(const GridView* view) const { return view_ == view; }
  int Row() const { return row_; }
  int Column() const { return column_; }

  // ---- QAccessibleInterface ----
  bool isValid() const override {
    if (!view_) return false;
    if (column_ < 0 || column_ >= grid_->ColumnCount()) return false;
    return IsTitle() || row_ < RowCount(*grid_);
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ ? view_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !isValid()) return {};
    const TColumn* column = grid_->Column(column_);
    if (IsTitle()) return QString::fromStdString(column->Title());
    const TField* field = column->Field();
    const TClientDataSet* table = grid_->ActiveDataSet();
    if (!field || !table) return {};
    return QString::fromStdString(table->DisplayText(row_, field->Index()));
  }
  // Cells are changed through the grid's own editing, which keeps the rules
  // of the table's states; a reader cannot set them directly.
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    QRect area;
    if (IsTitle()) {
      area = grid_->TitleRect(column_);
    } else {
      const int line = row_ - grid_->TopRow();
      if (line < 0) return {};
      area = grid_->CellRect(column_, line);
    }
    // A place scrolled out of the viewport has no place on the screen.
    const QRect shown = area.intersected(view_->viewport()->rect());
    if (shown.isEmpty()) return {};
    return QRect(view_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
  }

  QAccessible::Role role() const override {
    return IsTitle() ? QAccessible::ColumnHeader : QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    if (rect().isEmpty()) {
      state.invisible = true;
      state.offscreen = true;
    }
    if (IsTitle()) return state;
    state.selectable = true;
    state.focusable = true;
    state.editable = true;
    if (isSelected()) {
      state.selected = true;
      state.focused = GridFocused(view_);
    }
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface && !IsTitle())
      return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }

  // ---- QAccessibleTableCellInterface ----
  bool isSelected() const override {
    return view_ && !IsTitle() && CurrentCell(*grid_) == CellPlace{row_, column_};
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<GridView> view_;
  TDBGrid* grid_;  // lives as long as its widget
  int row_;
  int column_;
};

// Announces the current cell to a reader whenever it moves while the grid
// has the focus. Every move of the current row or column repaints the grid,
// so the viewport's paint events are where a move shows; a reader learns of
// the grid gaining the focus from the widget itself.
class CurrentCellWatch : public QObject {
 public:
  // Watches `view` unless it is watched already.
  static void Attach(GridView* view, TDBGrid* grid) {
    if (!view->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) new CurrentCellWatch(view, grid);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter also sees the events of the grid's own destruction, when
    // view_ is no longer a scroll area to ask: it compares with the viewport
    // it kept, and asks the view only on a paint, which never comes then.
    if (event->type() == QEvent::Paint && watched == viewport_) Check();
    return false;
  }

 private:
  static constexpr const char* kName = "cadastro-current-cell-watch";

  CurrentCellWatch(GridView* view, TDBGrid* grid)
      : QObject(view), view_(view), viewport_(view->viewport()), grid_(grid) {
    setObjectName(QLatin1String(kName));
    last_ = CurrentCell(*grid_);
    view->viewport()->installEventFilter(this);
  }

  void Check() {
    const CellPlace now = CurrentCell(*grid_);
    if (now == last_) return;
    last_ = now;
    if (now.row < 0 || !GridFocused(view_)) return;
    QAccessibleEvent event(view_, QAccessible::Focus);
    event.setChild(ChildIndex(*grid_, now.row, now.column));
    Announce(&event);
  }

  GridView* view_;  // the parent
  const QObject* viewport_;
  TDBGrid* grid_;
  CellPlace last_;
};

class AccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  AccessibleGrid(GridView* view, TDBGrid* grid)
      : QAccessibleWidget(view, QAccessible::Table), view_(view), grid_(grid) {
    CurrentCellWatch::Attach(view, grid);
  }

  ~AccessibleGrid() override {
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  }

  // The interface of the cell at a place, made on first request.
  AccessibleGridCell* Cell(int row, int column) const {
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(row + 1)) << 32) |
                        static_cast<quint32>(column);
    auto found = cells_.constFind(key);
    if (found != cells_.constEnd())
      return static_cast<AccessibleGridCell*>(QAccessible::accessibleInterface(*found));
    auto* cell = new AccessibleGridCell(view_, grid_, row, column);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
  }

  // ---- QAccessibleInterface ----
  int childCount() const override { return (rowCount() + 1) * columnCount(); }

  QAccessibleInterface* child(int index) const override {
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    return Cell(index / columns - 1, index % columns);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* cell = dynamic_cast<const AccessibleGridCell*>(child);
    if (!cell || !cell->Of(view_) || !cell->isValid()) return -1;
    return ChildIndex(*grid_, cell->Row(), cell->Column());
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = view_->viewport()->mapFromGlobal(QPoint(x, y));
    for (int column = 0; column < columnCount(); ++column)
      if (grid_->TitleRect(column).contains(at)) return Cell(kTitleRow, column);
    const int rows = rowCount();
    for (int line = 0; grid_->TopRow() + line < rows; ++line) {
      const QRect lineArea = grid_->CellRect(GridGeometry::kIndicator, line);
      if (lineArea.top() > view_->viewport()->height()) break;
      for (int column = 0; column < columnCount(); ++column)
        if (grid_->CellRect(column, line).contains(at)) return Cell(grid_->TopRow() + line, column);
    }
    return nullptr;
  }

  // While the grid itself has the focus, the focus is on its current cell;
  // while the cell edit box has it, on the box.
  QAccessibleInterface* focusChild() const override {
    if (GridFocused(view_)) {
      const CellPlace current = CurrentCell(*grid_);
      return current.row < 0 ? nullptr : Cell(current.row, current.column);
    }
    return QAccessibleWidget::focusChild();
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // ---- QAccessibleTableInterface ----
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }

  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return Cell(row, column);
  }

  // The current cell is the one selected cell: the grid selects single
  // cells, never whole rows or columns.
  int selectedCellCount() const override { return CurrentCell(*grid_).row < 0 ? 0 : 1; }
  QList<QAccessibleInterface*> selectedCells() const override {
    const CellPlace current = CurrentCell(*grid_);
    if (current.row < 0) return {};
    return {Cell(current.row, current.column)};
  }

  QString columnDescription(int column) const override {
    if (column < 0 || column >= columnCount()) return {};
    return QString::fromStdString(grid_->Column(column)->Title());
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return grid_->ColumnCount(); }
  int rowCount() const override { return RowCount(*grid_); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  // Moving the current row runs the table's row commands, which belong to
  // the keys, the mouse and the navigator; a reader's selection request is
  // refused.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  GridView* view_;
  TDBGrid* grid_;
  mutable QHash<quint64, QAccessible::Id> cells_;
};

QList<QAccessibleInterface*> AccessibleGridCell::columnHeaderCells() const {
  auto* table = dynamic_cast<AccessibleGrid*>(parent());
  if (!table || !isValid()) return {};
  return {table->Cell(kTitleRow, column_)};
}

QAccessibleInterface* GridFactory(const QString&, QObject* object) {
  auto* view = dynamic_cast<GridView*>(object);
  if (!view) return nullptr;
  return new AccessibleGrid(view, view->Grid());
}

}  // namespace

AccessibleAnnouncer SetAccessibleAnnouncer(AccessibleAnnouncer receiver) {
  const AccessibleAnnouncer previous = announcer;
  announcer = receiver;
  return previous;
}

void InstallAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(GridFactory);
}

}  // namespace cadastro
