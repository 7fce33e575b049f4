// Helpers for the engine tests: a table filled without a packet, and its
// whole state rendered to one line per part so that a test compares once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Table.h"
#include "TableData.h"

namespace ds::testing {

using Row = std::vector<std::optional<std::string>>;

// A table with the given text columns (width 20 unless given as "Name:width")
// holding `rows`, each stored as unchanged, with an empty change log.
inline TableData MakeData(const std::vector<std::string>& columns, const std::vector<Row>& rows) {
  TableData d;
  for (const std::string& name_and_width : columns) {
    Column c;
    const size_t colon = name_and_width.find(':');
    c.name = name_and_width.substr(0, colon);
    c.width = colon == std::string::npos ? 20 : std::stoi(name_and_width.substr(colon + 1));
    d.columns.push_back(c);
  }
  for (const Row& r : rows) {
    std::vector<ds_value> v(r.size());
    for (size_t i = 0; i < r.size(); ++i)
      v[i] = r[i] ? ds_value{r[i]->data(), r[i]->size(), 0} : ds_value{nullptr, 0, 1};
    d.append_row(v.data(), 0);
  }
  return d;
}

// "ok", or the failure's code and message: the outcome of a call compared
// once, showing why it failed.
inline std::string Outcome(const Status& s) {
  return s.ok() ? "ok" : std::to_string(s.code()) + ": " + s.message();
}

inline std::vector<ds_value> Values(const Row& r) {
  std::vector<ds_value> v(r.size());
  for (size_t i = 0; i < r.size(); ++i)
    v[i] = r[i] ? ds_value{r[i]->data(), r[i]->size(), 0} : ds_value{nullptr, 0, 1};
  return v;
}

inline std::string StatusText(unsigned s) {
  std::string out;
  if (s & DS_ROW_INSERTED) out += 'I';
  if (s & DS_ROW_MODIFIED) out += 'M';
  if (s & DS_ROW_DELETED) out += 'D';
  if (s & DS_ROW_REPLACED) out += 'R';
  return out.empty() ? "-" : out;
}

// "Ana|null|Porto"
inline std::string RowText(const TableData& d, ds_row r) {
  std::string out;
  for (int c = 0; c < d.column_count(); ++c) {
    if (c) out += '|';
    out += d.is_null(r, c) ? "null" : std::string(d.text(r, c));
  }
  return out;
}

// Every stored row with its status, one per line: "3 IM Ana|Rua|Porto".
inline std::string RowsText(const TableData& d) {
  std::string out;
  for (ds_row r = 0; r < d.row_count(); ++r)
    out += std::to_string(r) + " " + StatusText(d.status(r)) + " " + RowText(d, r) + "\n";
  return out;
}

// "+0 ~1>3 -2": inserted, modified (old>new), deleted.
inline std::string LogText(const TableData& d) {
  std::string out;
  for (const LogEntry& e : d.log) {
    if (!out.empty()) out += ' ';
    if (e.kind == DS_LOG_INSERT) out += "+" + std::to_string(e.row);
    if (e.kind == DS_LOG_MODIFY) out += "~" + std::to_string(e.replaced) + ">" + std::to_string(e.row);
    if (e.kind == DS_LOG_DELETE) out += "-" + std::to_string(e.row);
  }
  return out;
}

// The view's rows by their first column: "Ana, Bruno, null".
inline std::string ViewNames(const Table& t, int column = 0) {
  std::string out;
  for (size_t i = 0; i < t.view_count(); ++i) {
    const ds_row r = t.view_row(i);
    if (i) out += ", ";
    out += t.data().is_null(r, column) ? "null" : std::string(t.data().text(r, column));
  }
  return out;
}

// The view's rows by id: "0 3 2".
inline std::string ViewRows(const Table& t) {
  std::string out;
  for (size_t i = 0; i < t.view_count(); ++i) {
    if (i) out += ' ';
    out += std::to_string(t.view_row(i));
  }
  return out;
}

}  // namespace ds::testing
