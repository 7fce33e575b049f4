// TDataLink: how a data-aware control (the grid, the navigator) hears about
// its table. A control derives from it, binds it to a TDataSource, and
// overrides the notifications it needs. Every change of the table's state, of
// its current row, of a value and of the visible rows arrives here.
#pragma once

namespace cadastro {

class TDataSource;
class TClientDataSet;
class TField;

// What a re-read of the visible rows means for the lines of a grid.
enum class TRowsChange {
  Reread,    // rows re-read around the current row (post, cancel, delete,
             // refresh attempt, filter, ordering): the current row keeps its
             // line as far as the rows before it allow
  Inserted,  // a new row was started before the current row: it takes the
             // current row's line, the rows below move down one line
  Appended,  // a new row was started after the last row: shown below it
  Centered   // moved to a row by its position: shown on the middle line as
             // far as the rows before it allow
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  // Binds to `source` (null unbinds). Calls ActiveChanged when the activity
  // seen through the link changes.
  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return source_; }
  // The bound table, or null.
  TClientDataSet* DataSet() const;
  // True while bound to an open table through an enabled data source.
  bool Active() const;
  // True while the table is in edit or insert.
  bool Editing() const;
  // Starts an edit through the data source when it allows (AutoEdit) and the
  // table is in browse; returns Editing() afterwards. May throw.
  bool Edit();

 protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}                    // table opened or closed
  virtual void DataSetChanged(TRowsChange) {}        // visible rows re-read
  virtual void DataSetScrolled(int /*distance*/) {}  // current row moved by that many view positions
  virtual void RecordChanged(TField* /*field*/) {}   // a value of the current row changed (null: all)
  virtual void EditingChanged() {}                   // state went between browse and edit/insert
  // Write any text still pending in the control into the current row (the
  // table asks before it posts or finishes a pending change). May throw.
  virtual void UpdateData() {}

 private:
  TDataSource* source_ = nullptr;
};

}  // namespace cadastro
