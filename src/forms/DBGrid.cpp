// TDBGrid: columns, the placing of rows on lines, the cell edit box and the
// focus. Keys are in GridKeys.cpp, the mouse and the scroll bar in
// GridMouse.cpp, painting in GridPaint.cpp.
#include "DBGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ClientDataSet.h"
#include "Column.h"
#include "DataSource.h"
#include "ExceptionGuard.h"
#include "Field.h"
#include "GridCellEditor.h"
#include "GridDataLink.h"
#include "GridView.h"

namespace cadastro {

namespace {

// A row is one text line of its font plus this margin (and its line).
constexpr int kCellMargin = 3;
// A default column is this much wider than its text.
constexpr int kWidthMargin = 4;
// The indicator column of the designed layout, for a 13-pixel text height.
constexpr int kDesignIndicatorWidth = 11;
constexpr int kDesignTextHeight = 13;

// Sets a flag for the life of a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

TDBGrid::TDBGrid(TComponent* owner)
    : TControl(owner), link_(std::make_unique<GridDataLink>(this)) {
  view_ = new GridView(this);
  editor_ = new GridCellEditor(this, view_->viewport());
  SetTabStop(true);

  QScrollBar* bar = view_->verticalScrollBar();
  QObject::connect(bar, &QAbstractSlider::actionTriggered, view_,
                   [this](int action) { ScrollAction(action); });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, view_,
                   [this] { ScrollThumbReleased(); });
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, view_, [this](QWidget* old, QWidget* now) {
    // Only a move to another control of the same window leaves the grid: a
    // dialog (the delete confirmation, the error box) or another program
    // taking the focus does not.
    if (WithinGrid(old) && now && !WithinGrid(now) && now->window() == view_->window())
      FocusLeft();
  });
  SetWidget(view_);
  UpdateScrollBars();
}

TDBGrid::~TDBGrid() {
  // Deleting the widget (after this body) moves the focus away from it;
  // by then this object is gone and must not hear of it.
  QObject::disconnect(focusWatch_);
  // Unbind while the widget still exists: the link reports the table as
  // closed, and the grid answers by clearing its columns.
  link_->SetDataSource(nullptr);
}

// ---------------------------------------------------------------- settings

void TDBGrid::SetDataSource(TDataSource* source) { link_->SetDataSource(source); }

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetOnTitleClick(std::function<void(TColumn*)> handler) {
  onTitleClick_ = std::move(handler);
}

void TDBGrid::SetTitleFont(const QFont& font) {
  titleFont_ = font;
  FontChanged();
}

QFont TDBGrid::TitleFont() const { return titleFont_.value_or(view_->font()); }

void TDBGrid::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (removing && component && component == static_cast<TComponent*>(DataSource()))
    link_->SetDataSource(nullptr);
}

TClientDataSet* TDBGrid::ActiveDataSet() const {
  return link_->Active() ? link_->DataSet() : nullptr;
}

// ----------------------------------------------------------------- columns

TColumn* TDBGrid::Column(int index) const { return columns_.at(static_cast<size_t>(index)).get(); }

TField* TDBGrid::SelectedField() const {
  if (selected_ < 0 || selected_ >= ColumnCount()) return nullptr;
  return columns_[static_cast<size_t>(selected_)]->Field();
}

void TDBGrid::SetSelectedIndex(int index) {
  if (columns_.empty()) return;
  index = std::clamp(index, 0, ColumnCount() - 1);
  if (index == selected_) return;
  WritePendingText();
  DropEditor();
  selected_ = index;
  EnsureColumnVisible(index);
  view_->viewport()->update();
}

int TDBGrid::DefaultColumnWidth(const TField& field, const std::string& title) const {
  const QFontMetrics cells(view_->font());
  const QFontMetrics titles(TitleFont());
  const int width = field.DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + kWidthMargin;
  const int titleWidth = titles.horizontalAdvance(QString::fromStdString(title)) + kWidthMargin;
  return std::max(width, titleWidth);
}

void TDBGrid::BuildDefaultColumns() {
  columns_.clear();
  TClientDataSet* table = ActiveDataSet();
  if (!table) return;
  for (TField* field : table->Fields()) {
    const std::string title = field->DisplayName();
    columns_.push_back(std::make_unique<TColumn>(this, field->FieldName(), title,
                                                 DefaultColumnWidth(*field, title)));
  }
}

void TDBGrid::FontChanged() {
  for (auto& column : columns_) {
    if (column->customWidth_) continue;
    if (TField* field = column->Field())
      column->width_ = DefaultColumnWidth(*field, column->Title());
  }
  editor_->setFont(view_->font());
  ColumnsResized();
  Resized();
}

void TDBGrid::ColumnsResized() {
  UpdateHorizontalScrollBar();
  PlaceEditor();
  view_->viewport()->update();
}

void TDBGrid::MoveColumn(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount()) return;
  auto moved = std::move(columns_[static_cast<size_t>(from)]);
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, std::move(moved));
  // The same column stays current wherever it now stands.
  if (selected_ == from) selected_ = to;
  else if (from < selected_ && selected_ <= to) --selected_;
  else if (to <= selected_ && selected_ < from) ++selected_;
  ColumnsResized();
}

// ----------------------------------------------------------------- geometry

GridGeometry TDBGrid::Geometry() const {
  GridGeometry g;
  const QFontMetrics cells(view_->font());
  const QFontMetrics titles(TitleFont());
  g.rowHeight = cells.height() + kCellMargin + g.lineWidth;
  g.titleHeight = titles.height() + kCellMargin + g.lineWidth;
  g.indicatorWidth = std::max(
      kDesignIndicatorWidth,
      static_cast<int>(std::lround(kDesignIndicatorWidth * cells.height() / double(kDesignTextHeight))));
  g.horizontalOffset = horizontalOffset_;
  g.width = view_->viewport()->width();
  g.height = view_->viewport()->height();
  g.columnWidths.reserve(columns_.size());
  for (const auto& column : columns_) g.columnWidths.push_back(column->Width());
  return g;
}

int TDBGrid::DisplayCount() const {
  TClientDataSet* table = ActiveDataSet();
  return table ? table->DisplayCount() : 0;
}

int TDBGrid::CurrentIndex() const {
  TClientDataSet* table = ActiveDataSet();
  return table ? table->DisplayIndex() : -1;
}

int TDBGrid::VisibleLineCount() const { return Geometry().VisibleLines(); }

int TDBGrid::CurrentLine() const {
  const int current = CurrentIndex();
  return current < 0 ? -1 : current - top_;
}

QWidget* TDBGrid::Viewport() const { return view_->viewport(); }

QScrollBar* TDBGrid::VerticalScrollBar() const { return view_->verticalScrollBar(); }

QLineEdit* TDBGrid::CellEditor() const { return editor_; }

QRect TDBGrid::CellRect(int column, int line) const { return Geometry().CellRect(column, line); }

QRect TDBGrid::TitleRect(int column) const { return Geometry().TitleRect(column); }

// -------------------------------------------------------------------- lines

void TDBGrid::SyncLines(std::optional<TRowsChange> change) {
  const int count = DisplayCount();
  const int current = CurrentIndex();
  const int lines = VisibleLineCount();
  const int maxTop = std::max(0, count - lines);
  if (current < 0) {
    top_ = 0;
  } else {
    if (change) {
      switch (*change) {
        case TRowsChange::Reread: {
          // The current row keeps its line, as far as the rows around it can
          // fill the lines above and below.
          const int line = lastCurrent_ >= 0 ? std::clamp(lastCurrent_ - top_, 0, lines - 1) : 0;
          top_ = std::clamp(current - line, 0, maxTop);
          break;
        }
        case TRowsChange::Centered:
          top_ = std::clamp(current - (lines - 1) / 2, 0, maxTop);
          break;
        case TRowsChange::Inserted:  // the new row has the current row's index
        case TRowsChange::Appended:  // shown below the last row: see below
          break;
      }
    }
    // Keep the current row on a whole line, moving as little as possible.
    if (current < top_) top_ = current;
    else if (current >= top_ + lines) top_ = current - lines + 1;
  }
  lastCurrent_ = current;
  UpdateScrollBars();
  PlaceEditor();
  view_->viewport()->update();
}

void TDBGrid::Resized() {
  // More lines may now show rows that were above the top line.
  const int maxTop = std::max(0, DisplayCount() - VisibleLineCount());
  top_ = std::min(top_, maxTop);
  SyncLines(std::nullopt);
  if (!columns_.empty()) EnsureColumnVisible(selected_);
}

void TDBGrid::EnsureColumnVisible(int column) {
  const GridGeometry g = Geometry();
  const int room = g.width - g.DataLeft();
  if (room <= 0 || column < 0 || column >= ColumnCount()) return;
  int left = 0;
  for (int i = 0; i < column; ++i) left += g.columnWidths[static_cast<size_t>(i)] + g.lineWidth;
  const int right = left + g.columnWidths[static_cast<size_t>(column)] + g.lineWidth;
  int offset = horizontalOffset_;
  if (left < offset) offset = left;
  else if (right > offset + room) offset = std::min(left, right - room);
  if (offset != horizontalOffset_) {
    UpdateHorizontalScrollBar();
    view_->horizontalScrollBar()->setValue(offset);
    HorizontalScrolled(view_->horizontalScrollBar()->value());
  }
}

void TDBGrid::HorizontalScrolled(int offset) {
  if (offset == horizontalOffset_) return;
  horizontalOffset_ = offset;
  PlaceEditor();
  view_->viewport()->update();
}

void TDBGrid::UpdateScrollBars() {
  UpdateVerticalScrollBar();
  UpdateHorizontalScrollBar();
}

void TDBGrid::UpdateVerticalScrollBar() {
  // The bar stands for the rows of the view: its position is the current
  // row's position (1 for the first), and its page the visible lines. Qt's
  // maximum is the last position the thumb can take, so the range as a
  // whole runs from 1 to rows + lines - 1.
  QScrollBar* bar = view_->verticalScrollBar();
  const int lines = VisibleLineCount();
  TClientDataSet* table = ActiveDataSet();
  const int rows = table ? table->RecordCount() : 0;
  bar->setRange(1, std::max(1, rows));
  bar->setPageStep(lines);
  bar->setSingleStep(1);
  // While a new row is being filled in, the bar stays where it was.
  if (table && table->State() == TDataSetState::dsInsert) return;
  const int position = table ? std::max(1, table->RecNo()) : 1;
  bar->setValue(position);
  bar->setSliderPosition(position);
}

void TDBGrid::UpdateHorizontalScrollBar() {
  const GridGeometry g = Geometry();
  const int room = std::max(0, g.width - g.DataLeft());
  const int excess = std::max(0, g.ColumnsWidth() - room);
  QScrollBar* bar = view_->horizontalScrollBar();
  bar->setRange(0, excess);
  bar->setPageStep(std::max(1, room));
  if (horizontalOffset_ > excess) {
    bar->setValue(excess);
    HorizontalScrolled(excess);
  }
}

// ------------------------------------------------------- table notifications

void TDBGrid::LinkActiveChanged() {
  DropEditor();
  press_ = Press::None;
  if (ActiveDataSet()) BuildDefaultColumns();
  else columns_.clear();
  selected_ = 0;
  top_ = 0;
  horizontalOffset_ = 0;
  view_->horizontalScrollBar()->setValue(0);
  lastCurrent_ = CurrentIndex();
  SyncLines(std::nullopt);
}

void TDBGrid::LinkDataSetChanged(TRowsChange change) {
  // The rows were re-read: an open box would show a row that is gone. While
  // the grid itself puts the table into edit the box stays: it holds the
  // change that asked for it.
  if (!enteringEdit_) DropEditor();
  SyncLines(change);
}

void TDBGrid::LinkDataSetScrolled(int /*distance*/) {
  if (!enteringEdit_) DropEditor();
  SyncLines(std::nullopt);
}

void TDBGrid::LinkRecordChanged(TField* field) {
  view_->viewport()->update();
  if (!editorOpen_ || writing_ || enteringEdit_) return;
  TField* shown = SelectedField();
  if (field && field != shown) return;
  // The value under the box changed: show it.
  editor_->setText(FieldText(shown));
  editor_->selectAll();
  editorModified_ = false;
}

void TDBGrid::LinkEditingChanged() {
  UpdateVerticalScrollBar();
  view_->viewport()->update();
}

void TDBGrid::WritePendingText() {
  if (!editorOpen_ || !editorModified_) return;
  TField* field = SelectedField();
  if (!field) return;
  FlagScope writing(writing_);
  field->SetAsString(editor_->text().toStdString());
  editorModified_ = false;
}

// ------------------------------------------------------------ cell edit box

QString TDBGrid::FieldText(TField* field) const {
  TClientDataSet* table = ActiveDataSet();
  if (!field || !table || table->IsEmpty()) return QString();
  return QString::fromStdString(field->AsString());
}

void TDBGrid::OpenEditor(bool selectAll) {
  TField* field = SelectedField();
  if (!ActiveDataSet() || !field) return;
  editor_->SetMaxChars(field->Size());
  editor_->setFont(view_->font());
  editor_->setText(FieldText(field));
  editorModified_ = false;
  if (selectAll) {
    editor_->selectAll();
  } else {
    editor_->deselect();
    editor_->end(false);
  }
  editorOpen_ = true;
  PlaceEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
}

void TDBGrid::DropEditor() {
  editorModified_ = false;
  if (!editorOpen_) return;
  editorOpen_ = false;
  // Hiding the focused box would hand the focus to the next control.
  if (editor_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
  editor_->hide();
  view_->viewport()->update();
}

void TDBGrid::CommitEditor() {
  WritePendingText();
  DropEditor();
}

void TDBGrid::PlaceEditor() {
  if (!editorOpen_) return;
  const int line = std::max(0, CurrentLine());
  editor_->setGeometry(Geometry().CellRect(selected_, line));
}

bool TDBGrid::EditorMayChange() const { return link_->Editing(); }

bool TDBGrid::BeginEditorChange() {
  FlagScope entering(enteringEdit_);
  try {
    return link_->Edit();
  } catch (const std::exception& error) {
    ShowException(error);
    return false;
  }
}

void TDBGrid::EditorChanged() { editorModified_ = true; }

// -------------------------------------------------------------------- focus

bool TDBGrid::WithinGrid(const QWidget* widget) const {
  return widget && (widget == view_ || view_->isAncestorOf(widget));
}

void TDBGrid::TakeFocus() {
  if (!WithinGrid(QApplication::focusWidget())) view_->setFocus(Qt::MouseFocusReason);
}

void TDBGrid::FocusLeft() {
  TClientDataSet* table = ActiveDataSet();
  if (!table) {
    DropEditor();
    return;
  }
  try {
    if (table->State() == TDataSetState::dsInsert && !table->Modified() && !editorModified_) {
      // A new row the user never touched is dropped when they go elsewhere.
      DropEditor();
      table->Cancel();
    } else {
      WritePendingText();
      DropEditor();
    }
  } catch (const std::exception& error) {
    // The box keeps the text that could not be written; the user is taken
    // back to it.
    if (editorOpen_) editor_->setFocus(Qt::OtherFocusReason);
    else view_->setFocus(Qt::OtherFocusReason);
    ShowException(error);
  }
}

}  // namespace cadastro
