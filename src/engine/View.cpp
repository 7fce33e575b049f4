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

std::vector<ds_row> View::select(const TableData& data, const std::vector<ds_row>& ordered,
                                 const std::vector<uint64_t>& scan, const RowFilter& filter) {
  const LikePattern& pattern = filter.pattern();
  const std::string& prefix = pattern.literal_prefix();
  const size_t n = ordered.size();
  std::vector<ds_row> out;
  if (pattern.shape() == LikePattern::Shape::kAny) {
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (scan[i] != DerivedColumn::kNullHead) out.push_back(ordered[i]);
    return out;
  }
  if (prefix.empty()) {
    // Nothing to narrow by: the pattern begins with a wildcard.
    for (size_t i = 0; i < n; ++i)
      if (scan[i] != DerivedColumn::kNullHead && filter.passes(data, ordered[i])) out.push_back(ordered[i]);
    return out;
  }
  // The head test compares up to 8 bytes of the literal prefix. The null
  // mark never passes it: its bytes are 0xFF, which UTF-8 never uses.
  const size_t k = std::min<size_t>(8, prefix.size());
  uint64_t want = 0;
  std::memcpy(&want, prefix.data(), k);
  const uint64_t mask = k == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1;
  const bool head_decides = pattern.shape() == LikePattern::Shape::kPrefix && prefix.size() <= 8;
  const uint64_t* s = scan.data();
  if (head_decides) {
    for (size_t i = 0; i < n; ++i)
      if ((s[i] & mask) == want) out.push_back(ordered[i]);
  } else {
    for (size_t i = 0; i < n; ++i)
      if ((s[i] & mask) == want && filter.passes(data, ordered[i])) out.push_back(ordered[i]);
  }
  return out;
}

void View::set_filter(const TableData& data, const RowFilter* filter) {
  if (!filter) {
    std::vector<ds_row>().swap(filtered_);
    filtered_on_ = false;
    std::vector<uint64_t>().swap(scan_);
    scan_valid_ = false;
    return;
  }
  const ScanSource source{filter->column(), filter->case_insensitive()};
  if (!scan_valid_ || !(scan_source_ == source)) {
    std::vector<uint64_t> scan = build_scan(data, ordered_, *filter);
    std::vector<ds_row> selected = select(data, ordered_, scan, *filter);
    scan_.swap(scan);
    scan_valid_ = true;
    scan_source_ = source;
    filtered_.swap(selected);
  } else {
    std::vector<ds_row> selected = select(data, ordered_, scan_, *filter);
    filtered_.swap(selected);
  }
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
  std::vector<ds_row> selected = select(data, ordered, scan, *filter);
  ordered_.swap(ordered);
  scan_.swap(scan);
  scan_valid_ = true;
  scan_source_ = {filter->column(), filter->case_insensitive()};
  filtered_.swap(selected);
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
