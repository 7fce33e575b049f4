#include "ImportChecks.h"

#include "FieldText.h"
#include "RowText.h"
#include "Translate.h"

namespace cadastro {
namespace {

// How many header cells a refusal that names none of the columns quotes.
constexpr size_t kHeaderCellsShown = 5;

// The engine drops trailing blanks (U+0020 only) when it stores a text, so
// they do not count against the column's width; a value of blanks only is
// stored empty.
void DropTrailingSpaces(std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  text.resize(end);
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

ImportChecks::ImportChecks(const HeaderNames& names, ImportRules rules, bool fullRows, RowFn onRow,
                           TellFn tell)
    : names_(names), rules_(rules), fullRows_(fullRows), onRow_(std::move(onRow)), tell_(std::move(tell)) {}

void ImportChecks::AddCurrentClient(const RowValues& row) {
  // With keepDuplicates the set is never consulted, so it is left empty.
  if (!rules_.keepDuplicates) seen_.Insert(row);
}

void ImportChecks::AddEarlierVersion(const RowValues& row) {
  if (!rules_.keepDuplicates) earlier_.Insert(row);
}

void ImportChecks::AddProblem(size_t number, std::string message) {
  ++problemCount_;
  if (problems_.size() < kProblemsKept) problems_.push_back({number, std::move(message)});
}

void ImportChecks::StopReading(ImportProblem problem) {
  // Keeps Finish from also calling the file empty when the reader gave up before the header.
  stopped_ = true;
  AddProblem(problem.row, std::move(problem.message));
}

void ImportChecks::Note(std::string note) {
  if (tell_) tell_(0, note);
}

void ImportChecks::TakeRow(size_t number, std::vector<std::string>& cells) {
  bool empty = true;
  for (const std::string& cell : cells) empty = empty && cell.find_first_not_of(" \t") == std::string::npos;
  if (empty) return;
  if (headerFound_) {
    if (clientsChecked_) TakeClient(number, cells);
    return;
  }
  if (rules_.headerRow > 0) {
    if (number < rules_.headerRow) {
      ++rowsLeftOut_;
    } else if (number == rules_.headerRow) {
      TakeHeader(number, cells);
    } else {
      headerFound_ = true;
      clientsChecked_ = false;
      AddProblem(rules_.headerRow,
                 Format(Tr("--header-row %1 takes this row for the header, but it holds no text"), rules_.headerRow));
    }
    return;
  }
  if (number > kHeaderSearchRows && pendingRows_.empty()) {
    // Only blank rows above: the first with text is the header, as it
    // would be anywhere.
    headerMissing_ = !names_.NamesAHeader(cells);
    TakeHeader(number, cells);
  } else if (number > kHeaderSearchRows) {
    TakeFirstRowForHeader();
    TakeRow(number, cells);
  } else if (names_.NamesAHeader(cells)) {
    rowsLeftOut_ = pendingRows_.size();
    pendingRows_.clear();
    TakeHeader(number, cells);
  } else {
    pendingRows_.push_back({number, std::move(cells)});
  }
}

void ImportChecks::TakeFirstRowForHeader() {
  // No row names enough columns to be the header: the first is judged as the
  // header, so that the refusal tells what it lacks.
  headerMissing_ = true;
  std::vector<std::pair<size_t, std::vector<std::string>>> rows = std::move(pendingRows_);
  pendingRows_.clear();
  TakeHeader(rows.front().first, rows.front().second);
  for (size_t i = 1; i < rows.size(); ++i)
    if (clientsChecked_) TakeClient(rows[i].first, rows[i].second);
}

void ImportChecks::Finish() {
  if (headerFound_ || stopped_) return;
  if (rules_.headerRow > 0)
    AddProblem(rules_.headerRow, Format(Tr("--header-row %1 takes this row for the header, but the file ends "
                                           "before it"),
                                        rules_.headerRow));
  else if (!pendingRows_.empty())
    TakeFirstRowForHeader();
  else
    AddProblem(1, Format(Tr("the file is empty; its first row must name the columns %1"), names_.ColumnList()));
}

void ImportChecks::TakeHeader(size_t number, const std::vector<std::string>& names) {
  headerFound_ = true;
  if (tell_ && rowsLeftOut_ > 0) {
    // The row the user gave needs no word on how to give another.
    tell_(number, rules_.headerRow > 0
                      ? Format(TrPlural("taken as the header; the row above it is left out",
                                        "taken as the header; the %1 rows above it are left out", rowsLeftOut_),
                               rowsLeftOut_)
                      : Format(TrPlural("taken as the header; the row above it is left out (--header-row takes "
                                        "another row)",
                                        "taken as the header; the %1 rows above it are left out (--header-row "
                                        "takes another row)",
                                        rowsLeftOut_),
                               rowsLeftOut_));
  }
  const std::vector<RegisterColumn>& columns = names_.Columns();
  std::vector<int> nameOf(columns.size(), -1);  // the cell naming each column
  std::vector<size_t> leftOut;  // the cells that name no column
  for (size_t cell = 0; cell < names.size(); ++cell) {
    int column = names_.ColumnOf(names[cell]);
    if (column >= 0 && nameOf[static_cast<size_t>(column)] >= 0) {
      AddProblem(number, Format(Tr("the column %1 is named twice"), columns[static_cast<size_t>(column)].name));
      column = -1;
    } else if (column >= 0) {
      nameOf[static_cast<size_t>(column)] = static_cast<int>(cell);
    } else {
      leftOut.push_back(cell);
    }
    columnOfCell_.push_back(column);
  }

  bool anyNamed = false;
  for (int cell : nameOf) anyNamed = anyNamed || cell >= 0;
  if (!anyNamed) {
    // Most likely not a header at all, or one of another language: one line
    // that says what the row holds, not a line for every cell.
    std::string seen;
    for (size_t i = 0; i < names.size() && i < kHeaderCellsShown; ++i)
      seen += (i ? ", " : "") + ShownValue(names[i]);
    if (names.size() > kHeaderCellsShown) {
      const size_t more = names.size() - kHeaderCellsShown;
      seen = Format(TrPlural("%1 and %2 more", "%1 and %2 more", more), seen, more);
    }
    AddProblem(number, Format(Tr("the header names none of the register's columns %1; it holds %2. Name the "
                                 "columns in a row within the first 10 (or give the header's row with --header-row), "
                                 "or map yours with --map 'YOURS=COLUMN'"),
                              names_.ColumnList(), seen));
    clientsChecked_ = false;  // against such a header every row would be wrong
    return;
  }
  for (size_t cell : leftOut) {
    const std::string name = TrimBlanks(names[cell]);
    if (name.empty())
      LeaveOutUnnamed(number, cell);
    else if (rules_.strict)
      AddProblem(number, Format(Tr("the column %1 is not a column of the register, whose columns are %2"),
                                ShownValue(name), names_.ColumnList()));
    else if (tell_)
      tell_(0, Format(Tr("the column %1 is not in the register: its values are left out (--strict refuses the "
                         "file instead)"),
                      ShownValue(name)));
  }
  for (size_t i = 0; i < columns.size(); ++i)
    if (nameOf[i] < 0) AddProblem(number, Format(Tr("the header does not name the column %1"), columns[i].name));
}

void ImportChecks::LeaveOutUnnamed(size_t number, size_t cell) {
  if (rules_.strict)
    AddProblem(number,
               Format(Tr("column %1 has no name, and the register's columns are %2"), cell + 1, names_.ColumnList()));
  else if (tell_)
    tell_(0,
          Format(Tr("column %1 has no name: its values are left out (--strict refuses the file instead)"), cell + 1));
}

void ImportChecks::TakeClient(size_t number, std::vector<std::string>& values) {
  const size_t width = columnOfCell_.size();
  size_t filled = values.size();
  while (filled > width && values[filled - 1].empty()) --filled;  // empty cells past the header's end
  if (!fullRows_ && filled > width) {
    // A sheet's header ends at its last text: a value right of it is in a
    // column without a name, as in the CSV the sheet's program would write.
    for (size_t cell = width; cell < filled; ++cell) LeaveOutUnnamed(number, cell);
    columnOfCell_.resize(filled, -1);
  } else if (filled > width || (fullRows_ && filled < width)) {
    AddProblem(number, Format(TrPlural("%1 value, but the header names %2", "%1 values, but the header names %2",
                                       values.size()),
                              values.size(), width));
    return;
  }
  const std::vector<RegisterColumn>& columns = names_.Columns();
  bool fits = true;
  bool anyValue = false;
  RowValues row(columns.size());
  std::vector<std::string> cuts;
  for (size_t i = 0; i < filled; ++i) {
    const int column = columnOfCell_[i];
    if (column < 0) continue;  // left out, or already told about in the header
    const RegisterColumn& target = columns[static_cast<size_t>(column)];
    std::string& value = values[i];
    if (!IsValidUtf8(value)) {
      AddProblem(number, Format(Tr("%1 is not UTF-8 text (give the file's encoding with --encoding, or save it "
                                   "as CSV in UTF-8)"),
                                target.name));
      fits = false;
      continue;
    }
    if (value.find('\0') != std::string::npos) {
      AddProblem(number, Format(Tr("%1 holds a NUL character"), target.name));
      fits = false;
      continue;
    }
    // What is stored, and so what a dry run lists and the duplicates compare.
    DropTrailingSpaces(value);
    const size_t length = CharacterCount(value);
    if (target.width > 0 && length > static_cast<size_t>(target.width)) {
      if (!rules_.shorten) {
        AddProblem(number, Format(Tr("%1 %2 has %3 characters, at most %4 (--shorten cuts such values)"), target.name,
                                  ShownValue(value), length, target.width));
        fits = false;
        continue;
      }
      value = cut_.ToWidth(value, static_cast<size_t>(target.width));
      cuts.push_back(Format(Tr("%1 cut to %2 of its %3 characters: %4"), target.name, CharacterCount(value), length,
                            ShownValue(value)));
    }
    if (value.empty()) continue;
    anyValue = true;
    row[static_cast<size_t>(column)] = std::move(value);
  }
  if (!fits || !anyValue) return;  // a row of empty values is no client
  const RowKeySet::Key key = RowKeySet::KeyOf(row);
  if (!rules_.keepDuplicates) {
    // A client changed back to an earlier version is current: a duplicate.
    if (seen_.Contains(key)) {
      duplicates_.Add(number);
      return;
    }
    if (earlier_.Contains(key)) {
      earlierVersions_.Add(number);
      return;
    }
    seen_.Insert(key);
  }
  digest_.Add(number, key);
  if (tell_)
    for (const std::string& cut : cuts) tell_(number, cut);
  ++rows_;
  if (onRow_) onRow_(number, std::move(row));
}

}  // namespace cadastro
