// One engine table: the stored content (TableData), every row's place, the
// values derived from it for matching and ordering, the filter and the
// ordering in force, and the view over it. This is what a ds_table handle
// holds; the C functions in dsengine.cpp check their arguments, call in here
// and turn the Status into the code and message of the C interface.
//
// Every operation that can fail returns a Status. Operations may throw
// std::bad_alloc, std::length_error (the table's limits) and, when ICU
// fails, std::runtime_error; the state is then as before the call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BackgroundFold.h"
#include "FoldedColumn.h"
#include "PageRelease.h"
#include "RowFilter.h"
#include "RowOrder.h"
#include "SortKeyColumn.h"
#include "Status.h"
#include "TableData.h"
#include "View.h"

namespace ds {

class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableData& data() const { return content_.read(); }

  // Takes `content` as the table's whole content: filter and ordering are
  // dropped, the view holds every visible row in stored order, and the
  // changed flag is cleared. The change log decides the rows' places (a
  // modification's new version takes the place of the row it replaces).
  void adopt(TableData&& content);
  // Empties the table: no columns, rows, log, filter or ordering. The state
  // every failed load leaves; allocates nothing.
  void clear() noexcept;

  // Packets (TablePackets.cpp). On failure the table is left empty. A
  // packet in a file mapping (`pages`) has its pages let go as it is read.
  Status load(const uint8_t* bytes, size_t length, const PageRelease& pages = PageRelease::None());
  // Renders in the form chosen by set_stream_form (DS_FORM_*; binary at first).
  Status render(std::string& out) const;
  // The same, handed to `sink` in pieces (Packet.h).
  Status render_to(const std::function<bool(std::string_view)>& sink) const;
  Status set_stream_form(int form);

  Status define_column(const char* name, int type, int width, unsigned attributes);
  // The parameter named `name`, case ignored as the packet compares names;
  // null when there is none. set_param replaces it or adds one (a text, not
  // a true boolean), checked as a packet's parameter is.
  const Param* find_param(std::string_view name) const;
  Status set_param(std::string_view name, std::string_view value);

  // Changes, each stored and logged. `values` holds column_count() entries.
  Status insert(const ds_value* values, int count, ds_row& new_row);
  Status modify(ds_row row, const ds_value* values, int count, ds_row& new_row);
  Status remove(ds_row row);
  // Makes every cell of hidden `row` null, not logged (BlankRow.cpp).
  Status blank(ds_row row);
  bool changed() const { return changed_; }

  // NULL or "" drops the filter / the ordering. On failure the previous one
  // stays in force. A filter that ignores case on the column the background
  // fold works on waits for that fold; one on another column does not.
  Status set_filter(const char* expression, unsigned options);
  Status set_order(const char* field_names);

  size_t view_count() const { return view_.count(); }
  ds_row view_row(size_t position) const { return view_.at(position); }
  // DS_EROW when `row` is not in the view.
  Status view_find(ds_row row, size_t& position) const;
  // Whether `row` is visible and passes the filter.
  bool in_view(ds_row row) const;

 private:
  // The stored content. It is read through read() by anyone; it is changed
  // only through Table::writable(), which first ends the background fold's
  // workers that may still be reading it.
  class Content {
   public:
    const TableData& read() const { return data_; }

   private:
    friend class Table;
    TableData data_;
  };

  // The one way to the content for a change: takes the background fold
  // over and joins its workers first.
  TableData& writable();
  // The folded texts / sort keys of `column`, computed for every row on
  // first use and kept. The background fold's column is taken over from it.
  const FoldedColumn& folded(int column);
  // Takes over the background fold, folding what its workers have not
  // finished.
  void settle_background();
  const SortKeyColumn& sort_keys(int column);
  // Checks and normalises the values of a new row into `texts`/`nulls`.
  Status read_values(const ds_value* values, int count, std::vector<std::string>& texts,
                     std::vector<bool>& nulls) const;
  // Stores a new row with `status` and `place`, computing its derived values
  // and taking it into the view; `replaced` (or kNoRow) leaves the view first.
  ds_row store(const std::vector<std::string>& texts, const std::vector<bool>& nulls, unsigned status,
               uint32_t place, ds_row replaced, LogEntry entry);
  const RowFilter* filter() const { return filter_ ? &*filter_ : nullptr; }

  static constexpr ds_row kNoRow = 0xFFFFFFFFu;

  Content content_;
  std::vector<uint32_t> places_;
  uint32_t next_place_ = 0;
  std::vector<std::unique_ptr<FoldedColumn>> folded_;
  // Declared after content_, so that it is waited for before the content goes.
  BackgroundFold background_;
  std::vector<std::unique_ptr<SortKeyColumn>> sort_keys_;
  std::optional<RowFilter> filter_;
  RowOrder order_{{}, &places_};
  View view_;
  bool changed_ = false;
  int stream_form_ = DS_FORM_BINARY;
};

}  // namespace ds
