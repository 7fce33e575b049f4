#include "View.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace ds {
namespace {

template <typename T>
void GrowForOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, v.capacity() + v.capacity() / 2));
}

}  // namespace

void View::reset(std::vector<ds_row> ordered) {
  ordered_.swap(ordered);
  std::vector<ds_row>().swap(filtered_);
  std::vector<ds_row>().swap(spare_);
  filtered_on_ = false;
  std::vector<uint64_t>().swap(scan_);
  scan_valid_ = false;
}

size_t View::position_of(ds_row row, const RowOrder& order) const {
  const std::vector<ds_row>& list = filtered_on_ ? filtered_ : ordered_;
  const auto it = std::lower_bound(list.begin(), list.end(), row,
                                   [&](ds_row a, ds_row b) { return order.less(a, b); });
  assert(it != list.end() && *it == row);
  return static_cast<size_t>(it - list.begin());
}

std::vector<uint64_t> View::build_scan(const TableData& data, const std::vector<ds_row>& ordered,
                                       const RowFilter& filter) const {
  std::vector<uint64_t> scan(ordered.size());
  for (size_t i = 0; i < ordered.size(); ++i) scan[i] = filter.scan_head(data, ordered[i]);
  return scan;
}

void View::select(const TableData& data, const std::vector<ds_row>& ordered, const std::vector<uint64_t>& scan,
                  const RowFilter& filter, std::vector<ds_row>& out) {
  const LikePattern& pattern = filter.pattern();
  const std::string& prefix = pattern.literal_prefix();
  const size_t n = ordered.size();
  // Room for every row, so that the loops below write without checks; the
  // list is cut to what passed at the end.
  out.resize(n);
  ds_row* o = out.data();
  const ds_row* in = ordered.data();
  const uint64_t* s = scan.data();
  size_t k = 0;
  if (pattern.shape() == LikePattern::Shape::kAny) {
    for (size_t i = 0; i < n; ++i) {
      o[k] = in[i];
      k += s[i] != DerivedColumn::kNullHead;
    }
  } else if (prefix.empty()) {
    // Nothing to narrow by: the pattern begins with a wildcard.
    for (size_t i = 0; i < n; ++i)
      if (s[i] != DerivedColumn::kNullHead && filter.passes(data, in[i])) o[k++] = in[i];
  } else {
    // The head test compares up to 8 bytes of the literal prefix. The null
    // mark never passes it: its bytes are 0xFF, which UTF-8 never uses.
    const size_t len = std::min<size_t>(8, prefix.size());
    uint64_t want = 0;
    std::memcpy(&want, prefix.data(), len);
    const uint64_t mask = len == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * len)) - 1;
    if (pattern.shape() == LikePattern::Shape::kPrefix && prefix.size() <= 8) {
      // The head test decides alone; no branch, so no mispredictions.
      for (size_t i = 0; i < n; ++i) {
        o[k] = in[i];
        k += (s[i] & mask) == want;
      }
    } else {
      for (size_t i = 0; i < n; ++i)
        if ((s[i] & mask) == want && filter.passes(data, in[i])) o[k++] = in[i];
    }
  }
  out.resize(k);
}

void View::set_filter(const TableData& data, const RowFilter* filter) {
  if (!filter) {
    std::vector<ds_row>().swap(filtered_);
    std::vector<ds_row>().swap(spare_);
    filtered_on_ = false;
    std::vector<uint64_t>().swap(scan_);
    scan_valid_ = false;
    return;
  }
  const ScanSource source{filter->column(), filter->case_insensitive()};
  if (!scan_valid_ || !(scan_source_ == source)) {
    std::vector<uint64_t> scan = build_scan(data, ordered_, *filter);
    select(data, ordered_, scan, *filter, spare_);
    scan_.swap(scan);
    scan_valid_ = true;
    scan_source_ = source;
  } else {
    select(data, ordered_, scan_, *filter, spare_);
  }
  filtered_.swap(spare_);
  filtered_on_ = true;
}

void View::reorder(const TableData& data, std::vector<ds_row> ordered, const RowFilter* filter) {
  if (!filter) {
    ordered_.swap(ordered);
    std::vector<uint64_t>().swap(scan_);
    scan_valid_ = false;
    return;
  }
  std::vector<uint64_t> scan = build_scan(data, ordered, *filter);
  select(data, ordered, scan, *filter, spare_);
  ordered_.swap(ordered);
  scan_.swap(scan);
  scan_valid_ = true;
  scan_source_ = {filter->column(), filter->case_insensitive()};
  filtered_.swap(spare_);
  filtered_on_ = true;
}

void View::reserve_one() {
  GrowForOne(ordered_);
  if (scan_valid_) GrowForOne(scan_);
  if (filtered_on_) GrowForOne(filtered_);
}

void View::insert(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter) {
  const auto less = [&](ds_row a, ds_row b) { return order.less(a, b); };
  const auto at = std::upper_bound(ordered_.begin(), ordered_.end(), row, less);
  const size_t pos = static_cast<size_t>(at - ordered_.begin());
  ordered_.insert(at, row);
  if (scan_valid_) scan_.insert(scan_.begin() + static_cast<ptrdiff_t>(pos), filter->scan_head(data, row));
  if (filtered_on_ && filter->passes(data, row))
    filtered_.insert(std::upper_bound(filtered_.begin(), filtered_.end(), row, less), row);
}

void View::remove(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter) {
  const auto less = [&](ds_row a, ds_row b) { return order.less(a, b); };
  const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), row, less);
  if (at == ordered_.end() || *at != row) return;
  const size_t pos = static_cast<size_t>(at - ordered_.begin());
  ordered_.erase(at);
  if (scan_valid_) scan_.erase(scan_.begin() + static_cast<ptrdiff_t>(pos));
  if (filtered_on_ && filter->passes(data, row)) {
    const auto f = std::lower_bound(filtered_.begin(), filtered_.end(), row, less);
    if (f != filtered_.end() && *f == row) filtered_.erase(f);
  }
}

}  // namespace ds
