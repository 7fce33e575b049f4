// The filter and ordering settings of TClientDataSet. While the table is
// closed they are only stored; an open table applies them through the engine,
// which keeps the previous filter or ordering when it rejects a new one, and
// the setting then keeps its previous value as well.
#include <string>
#include <vector>

#include "ClientDataSetImpl.h"
#include "DataSource.h"

namespace cadastro {
namespace {

unsigned EngineFilterOptions(TFilterOptions options) {
  unsigned out = 0;
  if (options & foCaseInsensitive) out |= DS_FILTER_CASE_INSENSITIVE;
  if (options & foNoPartialCompare) out |= DS_FILTER_NO_PARTIAL_COMPARE;
  return out;
}

// The names of a ";"-separated list, blanks around each name removed.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    size_t first = names.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end) {
      size_t last = names.find_last_not_of(' ', end - 1);
      out.push_back(names.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

// ---- Filter ------------------------------------------------------------------

const std::string& TClientDataSet::Filter() const { return impl_->filter; }
TFilterOptions TClientDataSet::FilterOptions() const { return impl_->filterOptions; }
bool TClientDataSet::Filtered() const { return impl_->filtered; }

void TClientDataSet::SetFilter(const std::string& text) {
  Impl& d = *impl_;
  if (Active() && d.filtered) {
    CheckBrowseMode();
    const bool changed = text != d.filter;
    if (changed) d.table->SetFilter(text, EngineFilterOptions(d.filterOptions));
    d.MoveToFirst(changed);
  }
  d.filter = text;
}

void TClientDataSet::SetFilterOptions(TFilterOptions options) {
  Impl& d = *impl_;
  options &= foCaseInsensitive | foNoPartialCompare;
  if (Active() && d.filtered) {
    CheckBrowseMode();
    const bool changed = options != d.filterOptions;
    if (changed) d.table->SetFilter(d.filter, EngineFilterOptions(options));
    d.MoveToFirst(changed);
  }
  d.filterOptions = options;
}

void TClientDataSet::SetFiltered(bool on) {
  Impl& d = *impl_;
  if (!Active()) {
    d.filtered = on;
    return;
  }
  CheckBrowseMode();
  const bool changed = on != d.filtered;
  if (changed) {
    // An empty text stands for no filter, which the engine takes as "".
    d.table->SetFilter(on ? d.filter : std::string(), EngineFilterOptions(d.filterOptions));
    d.filtered = on;
  }
  d.MoveToFirst(changed);
}

// ---- Ordering ----------------------------------------------------------------

const std::string& TClientDataSet::IndexFieldNames() const { return impl_->indexFieldNames; }

void TClientDataSet::Impl::ApplyOrder(const std::string& names) {
  for (const std::string& name : SplitNames(names)) {
    TField* field = self.FieldByName(name);
    if (!field->IsDataField()) throw Error("Field index out of range");
  }
  table->SetOrder(names);
}

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
  Impl& d = *impl_;
  if (Active()) {
    CheckBrowseMode();
    if (names != d.indexFieldNames) {
      const size_t count = d.ViewCount();
      const size_t place = d.current;
      const bool hadRow = count > 0;
      const ds_row kept = hadRow ? d.table->ViewRow(place) : 0;
      d.ApplyOrder(names);
      d.indexFieldNames = names;
      // The kept row stays current at its new place; should it be gone, the
      // row now at its old place, or the last row.
      const size_t now = d.ViewCount();
      if (hadRow && now > 0) {
        std::optional<size_t> found = d.table->ViewFind(kept);
        d.current = found ? *found : std::min(place, now - 1);
      }
      d.SetRereadFlags();
      d.AnnounceChanged(TRowsChange::Reread);
    }
  }
  d.indexFieldNames = names;
}

}  // namespace cadastro
