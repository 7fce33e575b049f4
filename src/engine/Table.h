// One engine table: the stored content (TableData), every row's place, the
// values derived from it for matching and ordering, the filter and the
// ordering in force, the view over it, and the last failure's message. This
// is what a ds_table handle holds; the C functions in dsengine.cpp check
// their arguments and call in here.
//
// Every operation returns DS_OK or a DS_E* code and records the failure's
// message (last_message()). Operations may throw std::bad_alloc and, when ICU
// fails, std::runtime_error; the state is then as before the call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackgroundFold.h"
#include "FoldedColumn.h"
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

  const TableData& data() const { return data_; }

  // Takes `content` as the table's whole content: filter and ordering are
  // dropped, the view holds every visible row in stored order, and the
  // changed flag is cleared. The change log decides the rows' places (a
  // modification's new version takes the place of the row it replaces).
  void adopt(TableData&& content);

  // Packets (TablePackets.cpp). On failure the table is left empty.
  int load(const uint8_t* bytes, size_t length);
  // Renders in the form chosen by set_stream_form (DS_FORM_*; binary at first).
  int render(std::string& out) const;
  // The same, handed to `sink` in pieces (Packet.h).
  int render_to(const std::function<bool(std::string_view)>& sink) const;
  int set_stream_form(int form);

  int define_column(const char* name, int type, int width, unsigned attributes);

  // Changes, each stored and logged. `values` holds column_count() entries.
  int insert(const ds_value* values, int count, ds_row& new_row);
  int modify(ds_row row, const ds_value* values, int count, ds_row& new_row);
  int remove(ds_row row);
  // Makes every cell of hidden `row` null, not logged (BlankRow.cpp).
  int blank(ds_row row);
  bool changed() const { return changed_; }

  // NULL or "" drops the filter / the ordering. On failure the previous one
  // stays in force.
  int set_filter(const char* expression, unsigned options);
  int set_order(const char* field_names);

  size_t view_count() const { return view_.count(); }
  ds_row view_row(size_t position) const { return view_.at(position); }
  // DS_EROW when `row` is not in the view.
  int view_find(ds_row row, size_t& position) const;
  // Whether `row` is visible and passes the filter.
  bool in_view(ds_row row) const;

  // Records a failure and returns `code`.
  int fail(int code, std::string message) const;
  int fail(Status&& failure) const noexcept;
  // As fail(failure), with `generic` as the message when it carries none.
  int fail_or(Status&& failure, const char* generic) const;
  int last_code() const { return last_code_; }
  const std::string& last_message() const { return last_message_; }

 private:
  // The folded texts / sort keys of `column`, computed for every row on
  // first use and kept.
  const FoldedColumn& folded(int column);
  // Takes over the background fold, waiting for it, before anything that
  // changes the content or needs the folded texts.
  void settle_background();
  const SortKeyColumn& sort_keys(int column);
  // Checks and normalises the values of a new row into `texts`/`nulls`.
  int read_values(const ds_value* values, int count, std::vector<std::string>& texts,
                  std::vector<bool>& nulls) const;
  // Stores a new row with `status` and `place`, computing its derived values
  // and taking it into the view; `replaced` (or kNoRow) leaves the view first.
  ds_row store(const std::vector<std::string>& texts, const std::vector<bool>& nulls, unsigned status,
               uint32_t place, ds_row replaced, LogEntry entry);
  const RowFilter* filter() const { return filter_ ? &*filter_ : nullptr; }

  static constexpr ds_row kNoRow = 0xFFFFFFFFu;

  TableData data_;
  std::vector<uint32_t> places_;
  uint32_t next_place_ = 0;
  std::vector<std::unique_ptr<FoldedColumn>> folded_;
  // Declared after data_, so that it is waited for before data_ goes.
  BackgroundFold background_;
  std::vector<std::unique_ptr<SortKeyColumn>> sort_keys_;
  std::optional<RowFilter> filter_;
  RowOrder order_{{}, &places_};
  View view_;
  bool changed_ = false;
  int stream_form_ = DS_FORM_BINARY;

  // The last failure, recorded by every failing call, read-only ones
  // included (hence mutable): dsengine.h says so, and that even read-only
  // calls on one handle must not overlap.
  mutable int last_code_ = DS_OK;
  mutable std::string last_message_;
};

}  // namespace ds
