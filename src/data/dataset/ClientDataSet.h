// TClientDataSet: the client table. It holds its rows, change log, filter and
// ordering in a table of the engine library (loaded at the first opening), a
// cursor over the engine's view with the beginning- and end-of-table flags,
// and the edit buffer of the row being changed. Every change is announced to
// the data sources bound to it.
//
// All operations run on the user-interface thread. Errors are thrown:
// EDatabaseError ("ClientDataSet1: <message>") for what the table detects
// itself, EDBClient with the engine's own text for engine failures,
// EFOpenError / EFCreateError / EWriteError for the data file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Component.h"
#include "DataLink.h"
#include "DataSetState.h"
#include "FieldDefs.h"

namespace cadastro {

class TField;
class TDataSource;
class FileSystem;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;  // a set of TFilterOption bits

class TClientDataSet : public TComponent {
 public:
  explicit TClientDataSet(TComponent* owner);
  // Closes the table (which may write the data file and so may throw; the
  // owner's destruction then stops there, as the shutdown order requires).
  ~TClientDataSet() noexcept(false) override;
  const char* ClassName() const override { return "TClientDataSet"; }

  // ---- Settings (stored in the window definition) ----
  const std::string& FileName() const;
  void SetFileName(const std::string& name);
  TFieldDefs& FieldDefs();
  // The initial data packet: the engine packet itself (the 4-byte count of
  // the stored form already removed by the reader).
  void SetData(std::vector<uint8_t> packet);
  // While open: the whole stored table (hidden rows and change log included)
  // as a binary packet. While closed: the initial data packet.
  std::vector<uint8_t> Data() const;
  // The file system the data file is read and written through (null: the
  // real one). The table does not own it. For tests.
  void SetFileSystem(FileSystem* fs);
  // While loading, only records that the table is to be opened in Loaded().
  void SetActive(bool active);
  bool Active() const;
  void Loaded() override;

  // ---- Opening and closing ----
  // THROWS: EFOpenError "Cannot open file cadastro.xml", EDBClient (packet
  // rejected), EDatabaseError "Error loading libdsengine.so". On failure the
  // table is inactive again.
  void Open();
  // Drops a row in edit/insert, writes the data file when the data changed.
  // THROWS EFCreateError / EWriteError; the previous file is left whole.
  void Close();

  // ---- State and cursor ----
  TDataSetState State() const;
  bool Bof() const;      // beginning-of-table flag
  bool Eof() const;      // end-of-table flag
  bool IsEmpty() const;  // no visible row and no new row
  int RecordCount() const;  // rows in the view (new row not counted)
  // 1-based position of the current row in the view; -1 while in insert or
  // when the view is empty.
  int RecNo() const;
  // Moves to the row at 1-based `position` (finishing a pending change).
  void SetRecNo(int position);
  bool Modified() const;   // the row being changed was marked modified
  bool CanModify() const;  // always true for this table
  int ChangeCount() const;

  // ---- Rows as the controls show them ----
  // The view, plus the new row while in insert (at the place it was started).
  int DisplayCount() const;
  // 0-based index of the current row in that list; -1 when it is empty.
  int DisplayIndex() const;
  // The text shown for `field` at display index `index` (the edit buffer for
  // the current row while in edit or insert).
  std::string DisplayText(int index, int field) const;

  // ---- Row commands (each movement first finishes a pending change) ----
  void First();
  void Prior();
  void Next();
  void Last();
  // Returns how many rows the cursor actually moved (signed).
  int MoveBy(int distance);
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current row (drops the new row while in insert).
  void Delete();

  // The row a command is for, taken when the user chose it: a command that
  // asks first (Delete after its confirmation) acts on that row afterwards,
  // wherever the cursor went while the question was open.
  class TChosenRow {
   public:
    TChosenRow() = default;

   private:
    friend class TClientDataSet;
    enum class Kind { None, NewRow, Stored } kind_ = Kind::None;
    std::uint32_t stored_ = 0;  // the stored row (one version of the client)
  };
  // The current row: the stored row shown there, the new row while in
  // insert, nothing when no row is shown.
  TChosenRow ChosenRow() const;
  // Deletes the client `chosen` names, by its identity, whatever row is
  // current: on a server its newest version, as other desks left it. A
  // chosen new row is dropped if it is still being inserted. THROWS
  // EDatabaseError when nothing was chosen, and when another desk deleted
  // the client meanwhile (nothing is deleted then: the rows are as the
  // server has them). The current row stays current unless it was the one
  // deleted; the following row takes that one's place.
  void Delete(const TChosenRow& chosen);
  // On a register on a server, re-reads the rows (keeping the current
  // client, the filter and the ordering); on a data file there is nothing
  // to re-read from, and it THROWS EDatabaseError saying so.
  void Refresh();
  // Finishing a pending change: takes over pending control text (UpdateRecord),
  // then posts when modified, cancels when not. Nothing in browse.
  void CheckBrowseMode();
  // Asks every data link to write its pending text into the current row.
  void UpdateRecord();

  // ---- A register that others change at the same time ----
  // The socket on which the register's store tells of other desks'
  // changes; -1 when it tells of none (a data file) or while closed.
  int AnnouncementSocket() const;
  // Takes in the changes other desks made, when the store told of any,
  // keeping the current client and its line; while a row is in edit or
  // insert they wait for the next call. A broken connection throws nothing:
  // it shows at the next post or Refresh. THROWS what else the replay or the
  // controls' notifications throw; the table is sound then all the same
  // (the cursor on a row of the view, the controls told to read it again).
  void ReceiveAnnouncedChanges();
  // What the window is to tell the user of the store, once: changes kept
  // while it cannot be reached, kept changes it refused. "" when nothing.
  std::string TakeStoreNotice();

  // ---- Fields (exist only while open) ----
  const std::vector<TField*>& Fields() const;
  TField* FindField(const std::string& name) const;  // case ignored; null if none
  // THROWS EDatabaseError "ClientDataSet1: Field 'X' not found".
  TField* FieldByName(const std::string& name) const;

  // ---- Filter and ordering ----
  const std::string& Filter() const;
  void SetFilter(const std::string& text);
  TFilterOptions FilterOptions() const;
  void SetFilterOptions(TFilterOptions options);
  bool Filtered() const;
  void SetFiltered(bool on);
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& names);

  // ---- For the data sources and fields ----
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Current-record access used by TField.
  std::string FieldText(int field) const;
  bool FieldIsNull(int field) const;
  void SetFieldText(int field, const std::string& text);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cadastro
