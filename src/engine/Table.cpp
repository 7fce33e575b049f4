/*
 * Owns the changes to a table's content and keeps all that depends on it in step: row places,
 * folded texts, sort keys, log, filter, order and view. A changed row is stored again as a new
 * row, and its old version only gets a status bit. Folded texts and sort keys are made when a
 * filter or an ordering first needs them, and store() then extends them with each new row. Code
 * that changes rows or columns gets the content through writable(), which first ends the
 * background fold reading it. Work that can fail is done ahead of the first change where possible.
 */
#include "Table.h"

#include <algorithm>
#include <utility>

#include "Fold.h"
#include "FilterExpression.h"
#include "FreedMemory.h"
#include "Text.h"
#include "packet/PacketChecks.h"

namespace ds {
namespace {

// Afterwards one push_back cannot allocate. Capacity grows by half, but to at least 16: 0 becomes
// 16, 16 becomes 24.
template <typename T>
void GrowForOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, v.capacity() + v.capacity() / 2));
}

std::string RowText(ds_row row) { return std::to_string(row); }

}  // namespace

// The fold is collected before the cancel, so that its result can still join folded_.
TableData& Table::writable() {
  settle_background();
  // Workers of a fold handed over may still be reading the rows.
  background_.cancel();
  return content_.data_;
}

// Without a result the column is simply not in folded_, and folded() works it out when asked. A
// result for a column already there is dropped, so the list holds one entry per column.
void Table::settle_background() {
  if (!background_.pending()) return;
  const int column = background_.column();
  std::unique_ptr<FoldedColumn> done = background_.take();
  if (!done) return;
  for (const auto& f : folded_)
    if (f->column() == column) return;
  folded_.reserve(folded_.size() + 1);
  folded_.push_back(std::move(done));
}

void Table::adopt(TableData&& content) {
  // The folded texts of the content now held are dropped below in any case.
  background_.cancel();
  TableData& stored = writable();
  // Everything is worked out from `content` first, so that running out of
  // memory leaves the table as it was.
  const size_t n = content.row_count();
  std::vector<uint32_t> places;
  places.reserve(WithRoomToGrow(n));
  places.resize(n);
  for (size_t r = 0; r < n; ++r) places[r] = static_cast<uint32_t>(r);
  // Replay the modifications in log order, so a row changed several times
  // ends up with the place of its first version.
  for (const LogEntry& e : content.log)
    if (e.kind == DS_LOG_MODIFY && e.row < n && e.replaced < n && e.replaced != e.row)
      places[e.row] = places[e.replaced];
  std::vector<ds_row> visible;
  visible.reserve(WithRoomToGrow(n));
  for (size_t r = 0; r < n; ++r)
    if (content.visible(static_cast<ds_row>(r))) visible.push_back(static_cast<ds_row>(r));
  // Without keys the sort goes by place. For five rows where row 3 replaced row 1 and row 4 then
  // replaced row 3, the places are 0, 1, 2, 1, 1; rows 0, 2 and 4 are visible and come out as 0,
  // 4, 2. Places are copied from indexes below n, so n is a valid bound.
  RowOrder({}, &places).sort(visible, static_cast<uint32_t>(n));

  stored = std::move(content);
  places_.swap(places);
  // Every loaded place is below n, so rows inserted later sort behind the loaded ones in the
  // stored order.
  next_place_ = static_cast<uint32_t>(n);
  folded_.clear();
  // The old order_ still points at these columns until it is replaced below, so nothing may
  // compare rows in between.
  sort_keys_.clear();
  filter_.reset();
  order_ = RowOrder({}, &places_);
  view_.reset(std::move(visible));
  changed_ = false;
}

// Does not go through writable(), because settling the fold may allocate and an exception here
// would end the program. The stream form is kept.
void Table::clear() noexcept {
  // Moving empty containers in and clearing others allocate nothing.
  background_.cancel();
  content_.data_ = TableData();
  places_.clear();
  next_place_ = 0;
  folded_.clear();
  sort_keys_.clear();
  filter_.reset();
  order_ = RowOrder({}, &places_);
  view_.reset({});
  changed_ = false;
}

Status Table::set_stream_form(int form) {
  if (form != DS_FORM_BINARY && form != DS_FORM_XML && form != DS_FORM_XML_UTF8)
    return Status::BadArgument("Unknown stream form " + std::to_string(form));
  stream_form_ = form;
  return Status::Ok();
}

// Two names are equal when a set holding one refuses the other, so the lookup follows NameSet's
// own rule. The pointer leads into the parameter list and is good only until that list changes.
const Param* Table::find_param(std::string_view name) const {
  for (const Param& p : data().params) {
    packet::NameSet names;
    names.add(p.name);
    if (!names.add(name)) return &p;
  }
  return nullptr;
}

Status Table::set_param(std::string_view name, std::string_view value) {
  Param param{std::string(name), std::string(value), false};
  // The set is empty, so the check cannot refuse the name for being in the table already; that
  // case is a replacement.
  packet::NameSet names;
  if (Status s = packet::CheckParam(param, names); !s.ok()) return Status::BadArgument(s.message());
  const Param* found = find_param(name);
  // The background fold reads only the rows' texts: the parameters change
  // without waiting for it, so that a table just loaded takes one at once.
  std::vector<Param>& params = content_.data_.params;
  if (found) {
    // The whole entry is replaced, name included, and keeps its position in the list.
    params[static_cast<size_t>(found - params.data())] = std::move(param);
  } else {
    params.push_back(std::move(param));
  }
  return Status::Ok();
}

Status Table::define_column(const char* name, int type, int width, unsigned attributes) {
  if (data().row_count() > 0) return Status::BadArgument("Columns can only be defined while the table holds no rows");
  if (!name || !*name) return Status::BadArgument("A column needs a name");
  const std::string_view n(name);
  if (!IsValidUtf8(n)) return Status::BadArgument("The column name is not valid UTF-8");
  if (type != DS_TYPE_STRING) return Status::BadArgument("Unknown column type " + std::to_string(type));
  if (width < 1 || width > 8192)
    return Status::BadArgument("The width of column '" + std::string(n) + "' must be between 1 and 8192");
  constexpr unsigned kKnown = DS_ATTR_HIDDENCOL | DS_ATTR_READONLY | DS_ATTR_REQUIRED | DS_ATTR_LINK |
                              DS_ATTR_UNNAMED | DS_ATTR_FIXED;
  if (attributes & ~kKnown) return Status::BadArgument("Unknown column attributes");
  if (FindColumn(data().columns, n) >= 0) return Status::BadArgument("Duplicate column name '" + std::string(n) + "'");
  Column c;
  c.name = std::string(n);
  c.type = type;
  c.width = width;
  c.attributes = attributes;
  // Asked for only after every check, so that a refused column leaves a running background fold
  // undisturbed.
  writable().columns.push_back(std::move(c));
  return Status::Ok();
}

namespace {

// The column's entry in `list`, made and computed for every row when missing.
template <typename C>
const C& Derived(std::vector<std::unique_ptr<C>>& list, int column, const TableData& data) {
  // The entries are held by pointer, so the reference stays good when the list grows; filters and
  // orderings rely on that. A new entry joins only once it covers every row, so a failed extend()
  // leaves the list unchanged.
  for (auto& d : list)
    if (d->column() == column) return *d;
  auto d = std::make_unique<C>(column);
  d->extend(data);
  list.reserve(list.size() + 1);
  list.push_back(std::move(d));
  return *list.back();
}

}  // namespace

const FoldedColumn& Table::folded(int column) {
  // Another column is folded here while the background fold goes on: both
  // only read the content.
  if (background_.pending() && background_.column() == column) settle_background();
  return Derived(folded_, column, data());
}
const SortKeyColumn& Table::sort_keys(int column) { return Derived(sort_keys_, column, data()); }

Status Table::read_values(const ds_value* values, int count, std::vector<std::string>& texts,
                          std::vector<bool>& nulls) const {
  const int columns = data().column_count();
  if (columns == 0) return Status::BadArgument("The table has no columns");
  if (count != columns)
    return Status::BadArgument("A row of this table has " + std::to_string(columns) + " values, not " +
                               std::to_string(count));
  if (!values) return Status::BadArgument("No values given");
  texts.resize(static_cast<size_t>(columns));
  nulls.resize(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const ds_value& v = values[c];
    const size_t i = static_cast<size_t>(c);
    nulls[i] = v.is_null != 0;
    if (nulls[i]) continue;
    // A missing pointer with length 0 is an empty text, which is not the same as a null.
    if (!v.text && v.length > 0)
      return Status::BadArgument("The value of column '" + data().columns[i].name + "' has no text");
    texts[i] = v.text ? NormaliseText(std::string_view(v.text, v.length), data().columns[i].width) : std::string();
  }
  return Status::Ok();
}

ds_row Table::store(const std::vector<std::string>& texts, const std::vector<bool>& nulls, unsigned status,
                    uint32_t place, ds_row replaced, LogEntry entry) {
  // Must come before the lists below are sized: settling the fold may add a column to folded_.
  TableData& stored = writable();
  // First everything that can fail: the derived values of the new row and
  // room in every list it joins. Only then does anything change.
  std::vector<std::string> folded(folded_.size());
  std::vector<SortKeyColumn::Addition> keys(sort_keys_.size());
  for (size_t i = 0; i < folded_.size(); ++i) {
    const size_t c = static_cast<size_t>(folded_[i]->column());
    if (!nulls[c]) FoldedColumn::derive(texts[c], folded[i]);
    folded_[i]->reserve_one(folded[i].size());
  }
  for (size_t i = 0; i < sort_keys_.size(); ++i) {
    const size_t c = static_cast<size_t>(sort_keys_[i]->column());
    // Placed against the rows stored so far. The matching append() must follow with no other
    // addition to the column in between.
    sort_keys_[i]->prepare(stored, nulls[c], texts[c], keys[i]);
  }
  GrowForOne(places_);
  GrowForOne(stored.log);
  view_.reserve_one();

  std::vector<ds_value> values(texts.size());
  for (size_t c = 0; c < texts.size(); ++c)
    values[c] = ds_value{texts[c].data(), texts[c].size(), nulls[c] ? 1 : 0};
  const ds_row row = stored.append_row(values.data(), status);

  for (size_t i = 0; i < folded_.size(); ++i) {
    const size_t c = static_cast<size_t>(folded_[i]->column());
    folded_[i]->append(nulls[c], texts[c], folded[i]);
  }
  for (size_t i = 0; i < sort_keys_.size(); ++i)
    sort_keys_[i]->append(keys[i]);
  // One entry per stored row, so the index is the row number. It has to be there before the view
  // is touched, since order_ reads the new row's place.
  places_.push_back(place);
  if (entry.kind == DS_LOG_MODIFY) {
    entry.row = row;
  } else {
    entry.row = entry.replaced = row;
  }
  stored.log.push_back(entry);
  // The view is changed while the old version still counts as visible, and only then is that
  // version marked; remove() keeps the same sequence.
  if (replaced != kNoRow) {
    view_.replace(replaced, row, stored, order_, filter());
    stored.set_status(replaced, stored.status(replaced) | DS_ROW_REPLACED);
  } else {
    view_.insert(row, stored, order_, filter());
  }
  changed_ = true;
  return row;
}

Status Table::insert(const ds_value* values, int count, ds_row& new_row) {
  std::vector<std::string> texts;
  std::vector<bool> nulls;
  if (Status read = read_values(values, count, texts, nulls); !read.ok()) return read;
  // One more step would wrap next_place_ to 0, and later rows would sort to the front.
  if (next_place_ == 0xFFFFFFFFu) return Status::NoMemory("The table cannot hold more rows");
  LogEntry entry;
  entry.kind = DS_LOG_INSERT;
  new_row = store(texts, nulls, DS_ROW_INSERTED, next_place_, kNoRow, entry);
  // Counted only after store() succeeded, so a failed insert uses up no place. After loading 5
  // rows, the first insert gets place 5 and the next gets 6.
  ++next_place_;
  return Status::Ok();
}

Status Table::modify(ds_row row, const ds_value* values, int count, ds_row& new_row) {
  if (row >= data().row_count()) return Status::BadRow("Row " + RowText(row) + " does not exist");
  if (!data().visible(row))
    return Status::BadRow("Row " + RowText(row) + " cannot be modified: it was deleted or replaced");
  std::vector<std::string> texts;
  std::vector<bool> nulls;
  if (Status read = read_values(values, count, texts, nulls); !read.ok()) return read;
  LogEntry entry;
  entry.kind = DS_LOG_MODIFY;
  entry.replaced = row;
  // The new version of a row inserted in this log is itself an inserted row.
  const unsigned status = DS_ROW_MODIFIED | (data().status(row) & DS_ROW_INSERTED);
  // The new version takes over the old one's place and next_place_ stays as it is. Versions can
  // share a place, but only the latest of them is visible.
  new_row = store(texts, nulls, status, places_[row], row, entry);
  return Status::Ok();
}

Status Table::remove(ds_row row) {
  if (row >= data().row_count()) return Status::BadRow("Row " + RowText(row) + " does not exist");
  if (!data().visible(row))
    return Status::BadRow("Row " + RowText(row) + " cannot be deleted: it was deleted or replaced");
  TableData& stored = writable();
  // Room for the log entry is made first, so that the row cannot end up deleted without one.
  GrowForOne(stored.log);
  view_.remove(row, stored, order_, filter());
  stored.set_status(row, stored.status(row) | DS_ROW_DELETED);
  stored.log.push_back(LogEntry{DS_LOG_DELETE, row, row});
  changed_ = true;
  return Status::Ok();
}

Status Table::set_filter(const char* expression, unsigned options) {
  if (options & ~static_cast<unsigned>(DS_FILTER_CASE_INSENSITIVE | DS_FILTER_NO_PARTIAL_COMPARE))
    return Status::BadArgument("Unknown filter options");
  if (!expression || !*expression) {
    // The filter object is dropped only after the view has stopped using it.
    view_.set_filter(data(), nullptr);
    filter_.reset();
    return Status::Ok();
  }
  FilterExpression parsed;
  if (Status read = ReadFilterExpression(expression, data().columns, parsed); !read.ok()) return read;
  // "No partial compare" concerns a trailing "*" in an equality test; a like
  // comparison has its own wildcards, so the option changes nothing here.
  const bool ignore_case = options & DS_FILTER_CASE_INSENSITIVE;
  const FoldedColumn* folded_texts = nullptr;
  std::string pattern = std::move(parsed.pattern);
  if (ignore_case) {
    // Worked out before folded() is called, which adds the column and would make the answer false.
    // A pending background fold counts as a first one too.
    const bool first_fold = background_.pending() || folded_.empty() ||
                            std::none_of(folded_.begin(), folded_.end(),
                                         [&](const auto& f) { return f->column() == parsed.column; });
    folded_texts = &folded(parsed.column);
    if (first_fold && data().row_count() >= kRowsWorthGivingBack) GiveBackFreedMemory();
    // The texts compared are folded, so the pattern has to be folded the same way to match them.
    pattern = FoldText(pattern);
  }
  RowFilter next(parsed.column, folded_texts, LikePattern(std::move(pattern)), options);
  // The view is worked out from the local filter first; if that throws, filter_ is still the
  // previous one.
  view_.set_filter(data(), &next);
  filter_.emplace(std::move(next));
  return Status::Ok();
}

Status Table::set_order(const char* field_names) {
  std::vector<int> fields;
  if (field_names) {
    if (Status read = ReadOrderFields(field_names, data().columns, fields); !read.ok()) return read;
  }
  // Compared at the end to tell whether this call keyed a new column. Naming only columns keyed
  // before reuses their ranks.
  const size_t keyed_columns = sort_keys_.size();
  std::vector<const SortKeyColumn*> keys;
  keys.reserve(fields.size());
  // No field names leave this list empty, which gives the stored order.
  for (int f : fields) keys.push_back(&sort_keys(f));
  RowOrder next(std::move(keys), &places_);
  // The copy becomes the view's list: room to grow, as a loaded one has.
  std::vector<ds_row> rows;
  rows.reserve(WithRoomToGrow(view_.ordered().size()));
  rows.assign(view_.ordered().begin(), view_.ordered().end());
  // A copy is sorted, so a failure up to here leaves the view and order_ as they were. next_place_
  // is above every place given out, as the sort requires.
  next.sort(rows, next_place_);
  view_.reorder(data(), std::move(rows), filter());
  order_ = std::move(next);
  if (sort_keys_.size() != keyed_columns && data().row_count() >= kRowsWorthGivingBack) GiveBackFreedMemory();
  return Status::Ok();
}

bool Table::in_view(ds_row row) const {
  // The range is tested first, because the row's status can only be read for a stored row.
  if (row >= data().row_count() || !data().visible(row)) return false;
  return !filter_ || filter_->passes(data(), row);
}

Status Table::view_find(ds_row row, size_t& position) const {
  if (!in_view(row)) {
    // The row is already known to be outside the view; this only picks the message.
    if (row >= data().row_count()) return Status::BadRow("Row " + RowText(row) + " does not exist");
    return Status::BadRow("Row " + RowText(row) + " is not in the view");
  }
  position = view_.position_of(row, order_);
  return Status::Ok();
}

}  // namespace ds
