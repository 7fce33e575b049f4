#include "View.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Parallel.h"

namespace ds {
namespace {

// The smallest run of rows worth a thread of its own in a scan: the test
// of a row's head takes a nanosecond or so, and starting a thread on a
// busy machine can take a millisecond.
constexpr size_t kMinScanPiece = 524288;
// Rows whose heads are worked out before they are tested: a few pages.
constexpr size_t kScanBlock = 4096;

template <typename V>
void GrowForOne(V& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, v.capacity() + v.capacity() / 2));
}

// Moves the entry at `from` to where `row` belongs, insertion index `to`
// having been found with the old entry still in place, and puts `row` and
// `head` there: one shift of what lies between instead of an erase and an
// insert that each move everything behind them.
template <typename Rows, typename Heads>
void MoveEntry(Rows& rows, Heads* heads, size_t from, size_t to, ds_row row, uint32_t head) {
  size_t at;
  const auto f = static_cast<ptrdiff_t>(from), t = static_cast<ptrdiff_t>(to);
  if (to > from) {
    at = to - 1;
    std::rotate(rows.begin() + f, rows.begin() + f + 1, rows.begin() + t);
    if (heads) std::rotate(heads->begin() + f, heads->begin() + f + 1, heads->begin() + t);
  } else {
    at = to;
    std::rotate(rows.begin() + t, rows.begin() + f, rows.begin() + f + 1);
    if (heads) std::rotate(heads->begin() + t, heads->begin() + f, heads->begin() + f + 1);
  }
  rows[at] = row;
  if (heads) (*heads)[at] = head;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The head test: up to 4 bytes of the literal prefix compared with a row's
// head. The null mark never passes it: its first byte is 0xFF, which UTF-8
// never uses. REQUIRES: a prefix that is not empty.
struct HeadTest {
  explicit HeadTest(const std::string& prefix) {
    const size_t len = std::min<size_t>(4, prefix.size());
    want = static_cast<uint32_t>(FoldedColumn::Head(prefix.substr(0, len)));
    mask = len == 4 ? ~uint32_t{0} : (uint32_t{1} << (8 * len)) - 1;
  }
  bool passes(uint32_t head) const { return (head & mask) == want; }
  uint32_t want, mask;
};

// Whether the head test decides alone which rows pass.
bool DecidedByHeads(const LikePattern& pattern) {
  return pattern.shape() == LikePattern::Shape::kPrefix && !pattern.literal_prefix().empty() &&
         pattern.literal_prefix().size() <= 4;
}

// Writes the rows of `r` (heads `h`) whose heads pass `test` to `o` (heads
// `oh`), at most `room` of them, and returns how many. No branch, so no
// mispredictions; nothing is written at or past `room`.
size_t SelectByHeads(const ds_row* r, const uint32_t* h, size_t n, const HeadTest& test, ds_row* o, uint32_t* oh,
                     size_t room) {
  size_t k = 0;
  for (size_t i = 0; i < n && k < room; ++i) {
    o[k] = r[i];
    oh[k] = h[i];
    k += test.passes(h[i]);
  }
  return k;
}

// Writes the rows of `r` (heads `h`) that pass `filter` to `o` (heads
// `oh`) and returns how many. `o` and `oh` have room for `n`.
size_t SelectRange(const TableData& data, const ds_row* r, const uint32_t* h, size_t n, const RowFilter& filter,
                   ds_row* o, uint32_t* oh) {
  const LikePattern& pattern = filter.pattern();
  const std::string& prefix = pattern.literal_prefix();
  size_t k = 0;
  if (pattern.shape() == LikePattern::Shape::kAny) {
    // Every row, those without a value included.
    std::copy(r, r + n, o);
    std::copy(h, h + n, oh);
    k = n;
  } else if (prefix.empty()) {
    // Nothing to narrow by: the pattern begins with a wildcard.
    for (size_t i = 0; i < n; ++i)
      if (filter.passes(data, r[i])) {
        o[k] = r[i];
        oh[k++] = h[i];
      }
  } else {
    const HeadTest test(prefix);
    if (DecidedByHeads(pattern)) {
      k = SelectByHeads(r, h, n, test, o, oh, n);
    } else {
      for (size_t i = 0; i < n; ++i)
        if (test.passes(h[i]) && filter.passes(data, r[i])) {
          o[k] = r[i];
          oh[k++] = h[i];
        }
    }
  }
  return k;
}

}  // namespace

void View::reset(std::vector<ds_row> ordered) {
  ordered_.swap(ordered);
  Heads().swap(ordered_heads_);
  ordered_heads_valid_ = false;
  filtered_list_.clear();
  spare_.clear();
  filtered_on_ = false;
  narrowable_ = false;
}

size_t View::position_of(ds_row row, const RowOrder& order) const {
  const ds_row* begin = filtered_on_ ? filtered_.data() : ordered_.data();
  const ds_row* end = begin + count();
  const ds_row* it = std::lower_bound(begin, end, row, [&](ds_row a, ds_row b) { return order.less(a, b); });
  assert(it != end && *it == row);
  return static_cast<size_t>(it - begin);
}

void View::scan(const TableData& data, const std::vector<ds_row>& rows, const RowFilter& filter, Heads& heads,
                List& out) {
  heads.reserve(WithRoomToGrow(rows.size()));
  heads.resize(rows.size());
  select(data, rows.data(), heads.data(), rows.size(), filter, out, heads.data());
}

void View::select(const TableData& data, const ds_row* rows, const uint32_t* heads, size_t n,
                  const RowFilter& filter, List& out, uint32_t* heads_to_fill) {
  // Room for every row, so that the loops write without checks; the lists
  // are cut to what passed at the end.
  out.rows.reserve(WithRoomToGrow(n));
  out.heads.reserve(WithRoomToGrow(n));
  out.rows.resize(n);
  out.heads.resize(n);
  ds_row* const o = out.rows.data();
  uint32_t* const oh = out.heads.data();
  // Rows [begin, end) into o + begin on: the heads worked out first, when
  // asked for, a block at a time so that the test reads them from the cache.
  const auto select_piece = [&](size_t begin, size_t end) {
    size_t k = 0;
    for (size_t b = begin; b < end; b += kScanBlock) {
      const size_t e = std::min(end, b + kScanBlock);
      if (heads_to_fill)
        for (size_t i = b; i < e; ++i) heads_to_fill[i] = filter.scan_head(data, rows[i]);
      k += SelectRange(data, rows + b, heads + b, e - b, filter, o + begin + k, oh + begin + k);
    }
    return k;
  };
  const size_t pieces = PieceCount(n, kMinScanPiece);
  size_t k = 0;
  if (pieces <= 1) {
    k = select_piece(0, n);
  } else if (DecidedByHeads(filter.pattern())) {
    // Counted first, then written where they belong: the rows kept lie at
    // the front of the lists, and no piece touches the fresh memory beyond
    // them (each touched page of it costs a fault that clears it).
    const HeadTest test(filter.pattern().literal_prefix());
    std::vector<size_t> at(pieces + 1, 0);
    RunPieces(n, pieces, [&](size_t begin, size_t end, size_t chunk) {
      size_t kept = 0;
      for (size_t b = begin; b < end; b += kScanBlock) {
        const size_t e = std::min(end, b + kScanBlock);
        if (heads_to_fill)
          for (size_t i = b; i < e; ++i) heads_to_fill[i] = filter.scan_head(data, rows[i]);
        for (size_t i = b; i < e; ++i) kept += test.passes(heads[i]);
      }
      at[chunk + 1] = kept;
    });
    for (size_t c = 1; c <= pieces; ++c) at[c] += at[c - 1];
    RunPieces(n, pieces, [&](size_t begin, size_t end, size_t chunk) {
      const size_t room = at[chunk + 1] - at[chunk];
      (void)SelectByHeads(rows + begin, heads + begin, end - begin, test, o + at[chunk], oh + at[chunk], room);
    });
    k = at[pieces];
  } else {
    // Each piece writes the rows it keeps where its own rows lie, then the
    // gaps are closed in order: a piece's kept rows only move towards the
    // front, into room already free.
    std::vector<size_t> begins(pieces), kept(pieces);
    RunPieces(n, pieces, [&](size_t begin, size_t end, size_t chunk) {
      begins[chunk] = begin;
      kept[chunk] = select_piece(begin, end);
    });
    for (size_t c = 0; c < pieces; ++c) {
      if (k != begins[c]) {
        std::memmove(o + k, o + begins[c], kept[c] * sizeof *o);
        std::memmove(oh + k, oh + begins[c], kept[c] * sizeof *oh);
      }
      k += kept[c];
    }
  }
  out.rows.resize(k);
  out.heads.resize(k);
}

void View::take_filtered(List& selected, const RowFilter& filter, std::string& prefix) {
  std::swap(filtered_list_.rows, selected.rows);
  std::swap(filtered_list_.heads, selected.heads);
  filtered_on_ = true;
  const LikePattern::Shape shape = filter.pattern().shape();
  narrowable_ = shape == LikePattern::Shape::kPrefix || shape == LikePattern::Shape::kAny;
  narrow_prefix_.swap(prefix);
}

void View::set_filter(const TableData& data, const RowFilter* filter) {
  if (!filter) {
    filtered_list_.clear();
    spare_.clear();
    filtered_on_ = false;
    narrowable_ = false;
    // The heads beside the ordered list are kept up to date only while a
    // filter on their column is in force.
    Heads().swap(ordered_heads_);
    ordered_heads_valid_ = false;
    return;
  }
  const Source source{filter->column(), filter->case_insensitive()};
  std::string prefix = filter->pattern().literal_prefix();
  if (filtered_on_ && ordered_heads_valid_ && source_ == source && narrowable_ &&
      StartsWith(prefix, narrow_prefix_)) {
    // Every row the new pattern accepts begins with the prefix in force, so
    // it is in the filtered list already.
    select(data, filtered_.data(), filtered_list_.heads.data(), filtered_.size(), *filter, spare_);
  } else if (ordered_heads_valid_ && source_ == source) {
    select(data, ordered_.data(), ordered_heads_.data(), ordered_.size(), *filter, spare_);
  } else {
    Heads heads;
    scan(data, ordered_, *filter, heads, spare_);
    ordered_heads_.swap(heads);
    ordered_heads_valid_ = true;
    source_ = source;
  }
  take_filtered(spare_, *filter, prefix);
}

void View::reorder(const TableData& data, std::vector<ds_row> ordered, const RowFilter* filter) {
  if (!filter) {
    ordered_.swap(ordered);
    Heads().swap(ordered_heads_);
    ordered_heads_valid_ = false;
    return;
  }
  Heads heads;
  scan(data, ordered, *filter, heads, spare_);
  std::string prefix = filter->pattern().literal_prefix();
  ordered_.swap(ordered);
  ordered_heads_.swap(heads);
  ordered_heads_valid_ = true;
  source_ = {filter->column(), filter->case_insensitive()};
  take_filtered(spare_, *filter, prefix);
}

void View::reserve_one() {
  GrowForOne(ordered_);
  if (ordered_heads_valid_) GrowForOne(ordered_heads_);
  if (filtered_on_) {
    GrowForOne(filtered_list_.rows);
    GrowForOne(filtered_list_.heads);
  }
}

void View::insert(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter) {
  const auto less = [&](ds_row a, ds_row b) { return order.less(a, b); };
  const auto at = std::upper_bound(ordered_.begin(), ordered_.end(), row, less);
  const ptrdiff_t pos = at - ordered_.begin();
  ordered_.insert(at, row);
  if (ordered_heads_valid_) ordered_heads_.insert(ordered_heads_.begin() + pos, filter->scan_head(data, row));
  if (filtered_on_ && filter->passes(data, row)) {
    const auto f = std::upper_bound(filtered_.begin(), filtered_.end(), row, less);
    const ptrdiff_t fpos = f - filtered_.begin();
    filtered_.insert(f, row);
    filtered_list_.heads.insert(filtered_list_.heads.begin() + fpos, filter->scan_head(data, row));
  }
}

void View::remove(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter) {
  const auto less = [&](ds_row a, ds_row b) { return order.less(a, b); };
  const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), row, less);
  if (at == ordered_.end() || *at != row) return;
  const ptrdiff_t pos = at - ordered_.begin();
  ordered_.erase(at);
  if (ordered_heads_valid_) ordered_heads_.erase(ordered_heads_.begin() + pos);
  if (filtered_on_ && filter->passes(data, row)) {
    const auto f = std::lower_bound(filtered_.begin(), filtered_.end(), row, less);
    if (f != filtered_.end() && *f == row) {
      filtered_list_.heads.erase(filtered_list_.heads.begin() + (f - filtered_.begin()));
      filtered_.erase(f);
    }
  }
}

void View::replace(ds_row old_row, ds_row new_row, const TableData& data, const RowOrder& order,
                   const RowFilter* filter) {
  const auto less = [&](ds_row a, ds_row b) { return order.less(a, b); };
  const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), old_row, less);
  if (at == ordered_.end() || *at != old_row) {
    insert(new_row, data, order, filter);
    return;
  }
  const size_t from = static_cast<size_t>(at - ordered_.begin());
  const size_t to = static_cast<size_t>(std::upper_bound(ordered_.begin(), ordered_.end(), new_row, less) - ordered_.begin());
  const uint32_t head = ordered_heads_valid_ ? filter->scan_head(data, new_row) : 0;
  MoveEntry(ordered_, ordered_heads_valid_ ? &ordered_heads_ : nullptr, from, to, new_row, head);
  if (!filtered_on_) return;
  const bool old_in = filter->passes(data, old_row);
  const bool new_in = filter->passes(data, new_row);
  if (old_in && new_in) {
    const size_t f = static_cast<size_t>(std::lower_bound(filtered_.begin(), filtered_.end(), old_row, less) - filtered_.begin());
    const size_t t = static_cast<size_t>(std::upper_bound(filtered_.begin(), filtered_.end(), new_row, less) - filtered_.begin());
    MoveEntry(filtered_, &filtered_list_.heads, f, t, new_row, head);
  } else if (old_in) {
    const auto f = std::lower_bound(filtered_.begin(), filtered_.end(), old_row, less);
    filtered_list_.heads.erase(filtered_list_.heads.begin() + (f - filtered_.begin()));
    filtered_.erase(f);
  } else if (new_in) {
    const auto f = std::upper_bound(filtered_.begin(), filtered_.end(), new_row, less);
    filtered_list_.heads.insert(filtered_list_.heads.begin() + (f - filtered_.begin()), head);
    filtered_.insert(f, new_row);
  }
}

}  // namespace ds
