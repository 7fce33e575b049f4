/*
 * Turns CSV records into register rows, gathering problems instead of stopping at the first. The
 * header record fixes which register column each value position feeds, and later records are
 * checked and rearranged through that mapping, so records must arrive in file order. Rows go to
 * the callback as they pass, even when the header or another record had a problem, so the caller
 * has to look at the problems before relying on them.
 */
#include "CsvImport.h"

#include "FieldText.h"

namespace cadastro {
namespace {

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The engine drops trailing blanks (U+0020 only) when it stores a text, so
// they do not count against the column's width.
size_t StoredLength(const std::string& text) {
  // "Ana" followed by two spaces counts as 3; a trailing tab still counts.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return CharacterCount(text.substr(0, end));
}

}  // namespace

CsvImport::CsvImport(std::vector<RegisterColumn> columns,
                     std::function<int(const std::string&)> findColumn, RowFn onRow)
    : columns_(std::move(columns)), findColumn_(std::move(findColumn)), onRow_(std::move(onRow)) {}

std::string CsvImport::ColumnList() const {
  std::string list;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // Three columns read "A, B and C", two read "A and B".
    if (i > 0) list += i + 1 == columns_.size() ? " and " : ", ";
    list += columns_[i].name;
  }
  return list;
}

void CsvImport::Take(size_t line, const std::vector<std::string>& values) {
  if (!headerSeen_) {
    headerSeen_ = true;
    TakeHeader(line, values);
  } else {
    TakeRow(line, values);
  }
}

void CsvImport::Finish() {
  if (!headerSeen_)
    problems_.push_back({1, "the file is empty; its first line must name the columns " + ColumnList()});
}

void CsvImport::TakeHeader(size_t line, const std::vector<std::string>& names) {
  const auto problem = [&](const std::string& message) { problems_.push_back({line, message}); };
  std::vector<bool> named(columns_.size(), false);
  for (const std::string& raw : names) {
    const std::string name = TrimBlanks(raw);
    // The lookup is given well-formed UTF-8 only; other names count as unknown.
    int column = IsValidUtf8(name) ? findColumn_(name) : -1;
    if (column < 0) {
      problem("\"" + (IsValidUtf8(name) ? name : std::string("(not UTF-8)")) +
              "\" is not a column of the register, whose columns are " + ColumnList());
    } else if (named[static_cast<size_t>(column)]) {
      problem("the column " + columns_[static_cast<size_t>(column)].name + " is named twice");
      // The second mention is unmapped, so its values cannot overwrite those of the first.
      column = -1;
    } else {
      named[static_cast<size_t>(column)] = true;
    }
    // Unknown and repeated names get an entry too, which keeps this list in step with the
    // positions of a record's values.
    columnOfValue_.push_back(column);
  }
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!named[i]) problem("the header does not name the column " + columns_[i].name);
}

void CsvImport::TakeRow(size_t line, const std::vector<std::string>& values) {
  const auto problem = [&](const std::string& message) { problems_.push_back({line, message}); };
  // With a wrong count there is no telling which value is missing or extra, so the record gets
  // this one problem and its values are not checked.
  if (values.size() != columnOfValue_.size()) {
    problem(std::to_string(values.size()) + (values.size() == 1 ? " value" : " values") +
            ", but the header names " + std::to_string(columnOfValue_.size()));
    return;
  }
  // A failed check clears this flag but does not end the loop, so one pass reports every column at
  // fault.
  bool fits = true;
  RowValues row(columns_.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const int column = columnOfValue_[i];
    if (column < 0) continue;  // already told about in the header
    const RegisterColumn& target = columns_[static_cast<size_t>(column)];
    const std::string& value = values[i];
    // This test comes first so that characters are counted, and the value stored, only as
    // well-formed text.
    if (!IsValidUtf8(value)) {
      problem(target.name + " is not UTF-8 text (save the file as CSV in UTF-8)");
      fits = false;
    } else if (value.find('\0') != std::string::npos) {
      problem(target.name + " holds a NUL character");
      // A width of zero or less sets no limit.
      fits = false;
    } else if (const size_t length = StoredLength(value);
               target.width > 0 && length > static_cast<size_t>(target.width)) {
      problem(target.name + " has " + std::to_string(length) + " characters, at most " +
              std::to_string(target.width));
      // An empty value leaves its place in the row as it was created, which stands for null.
      fits = false;
    } else if (!value.empty()) {
      row[static_cast<size_t>(column)] = value;
    }
  }
  if (!fits) return;
  ++rows_;
  if (onRow_) onRow_(line, std::move(row));
}

}  // namespace cadastro
