// EngineTable: one table of the engine, owned, with the engine's status codes
// turned into exceptions. Every failure throws EDBClient carrying the engine's
// own message and code; the engine's borrowed message text is copied at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EngineLibrary.h"

namespace cadastro {


// Renders `table` in `form`, handing it to `take` piece by piece, in order:
// a large table is written as it is rendered, never held whole. What `take`
// throws stops the rendering and is rethrown here.
// THROWS EDBClient when the engine fails, and whatever `take` throws.
void RenderTableTo(const EngineApi& api, ds_table* table, int form,
                   const std::function<void(const uint8_t*, size_t)>& take);

class EngineTable {
 public:
  // Creates an empty table. THROWS EDBClient when the engine is out of memory.
  explicit EngineTable(const EngineApi& api);
  ~EngineTable();
  EngineTable(const EngineTable&) = delete;
  EngineTable& operator=(const EngineTable&) = delete;

  const EngineApi& Api() const { return api_; }
  ds_table* Handle() const { return table_; }

  void Load(const std::vector<uint8_t>& packet);
  void Load(const uint8_t* bytes, size_t size);
  // A packet in a read-only mapping of a file, whose pages the engine lets
  // go of as it reads them (ds_load_mapped).
  void LoadMapped(const uint8_t* bytes, size_t size);
  // Refuses, with the engine's message, first bytes that cannot begin a packet.
  void CheckStart(const uint8_t* bytes, size_t length);
  void DefineColumn(const std::string& name, int width, unsigned attributes);
  // The whole table rendered in `form`, in the engine's own buffer, which
  // the object gives back: a large table is not copied once more on its way
  // to the data file. REQUIRES: the table outlives it.
  class Rendering {
   public:
    Rendering(const EngineApi& api, ds_table* table, unsigned char* bytes, size_t length)
        : api_(&api), table_(table), bytes_(bytes), length_(length) {}
    Rendering(Rendering&& other) noexcept
        : api_(other.api_), table_(other.table_), bytes_(other.bytes_), length_(other.length_) {
      other.bytes_ = nullptr;
    }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;
    ~Rendering() { api_->ds_free(table_, bytes_); }
    const uint8_t* Data() const { return bytes_; }
    size_t Size() const { return length_; }

   private:
    const EngineApi* api_;
    ds_table* table_;
    unsigned char* bytes_;
    size_t length_;
  };
  Rendering RenderBuffer(int form);
  std::vector<uint8_t> Render(int form);
  bool Changed() const { return api_.ds_changed(table_) != 0; }
  bool ParamFlag(const char* name) const { return api_.ds_param_flag(table_, name) != 0; }
  // A table parameter's text (name compared with case ignored), or nothing.
  std::optional<std::string> Param(const char* name) const;
  // Sets a text parameter; the next rendering carries it.
  void SetParam(const char* name, const std::string& value);

  int ColumnCount() const { return api_.ds_column_count(table_); }
  ds_column Column(int index) const;
  // The column's index, or -1 when the table has none of that name.
  int FindColumn(const std::string& name) const;

  size_t ViewCount() const { return api_.ds_view_count(table_); }
  ds_row ViewRow(size_t position) const;
  // The row's view position, or nothing when it is not in the view.
  std::optional<size_t> ViewFind(ds_row row) const;
  // The row's value; nothing when it is null.
  std::optional<std::string> Value(ds_row row, int column) const;

  // `values` holds one entry per column; nothing stands for null.
  ds_row Insert(const std::vector<std::optional<std::string>>& values);
  ds_row Modify(ds_row row, const std::vector<std::optional<std::string>>& values);
  void Delete(ds_row row);
  // Makes every cell of a hidden row null, for good; not logged.
  void BlankRow(ds_row row);

  // Every logged change is pending until the table is reloaded: the change
  // count is the length of the change log.
  size_t ChangeCount() const { return LogCount(); }

  // Every stored row, hidden ones included, and the change log, for readers
  // of the register's history.
  size_t RowCount() const { return api_.ds_row_count(table_); }
  unsigned RowStatus(ds_row row) const;  // DS_ROW_* bits
  size_t LogCount() const { return api_.ds_log_count(table_); }
  ds_log_entry LogEntry(size_t index) const;
  void SetFilter(const std::string& expression, unsigned options);
  void SetOrder(const std::string& fieldNames);

 private:
  // Throws the engine's message for `status` unless it is DS_OK.
  void Check(int status) const;

  const EngineApi& api_;
  ds_table* table_;
};

}  // namespace cadastro
