// ImportChecks: the rows of a file being imported, from any reader
// (ImportRows), checked against the register and turned into its rows. The
// header is the first row within the first kHeaderSearchRows that names at
// least two of the register's columns, or the row ImportRules::headerRow
// gives; the rows above it (an office's title, a date) are left out, told in
// a note. When no row names enough, the first row that is not empty is judged
// as the header, and the refusal says what it lacks. Its names are matched to
// the register's columns (HeaderNames); a column the register does not have is
// left out with a note (or refuses the file, with ImportRules::strict); a
// register column the header does not name refuses it. Every later row is a
// client, unless all its values are empty (skipped), it equals a current
// client or an earlier row of the file (a duplicate), or it equals a version
// the register keeps of a client that was changed or deleted since (an old
// sheet imported again would bring those back): the last two are skipped and
// counted apart, unless ImportRules::keepDuplicates. A value must be UTF-8 text without NUL
// that fits its column; with ImportRules::shorten a longer one is cut to fit
// (ValueCut), and the cut is told. The rows handed on hold the values as
// the register stores them (trailing blanks dropped), so that what a dry run
// lists is what an import stores.
//
// Problems are kept with their rows, so that the whole file is checked before
// anything is written and every problem told at once; only the first
// kProblemsKept are kept, the others counted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "HeaderNames.h"
#include "ImportRows.h"
#include "Register.h"
#include "RowKeySet.h"
#include "RowsDigest.h"
#include "ValueCut.h"

namespace cadastro {

// Rows skipped for one reason: how many, and the numbers of the first
// kNumbersKept, for the summary to list.
struct SkippedRows {
  static constexpr size_t kNumbersKept = 20;
  size_t count = 0;
  std::vector<size_t> numbers;

  void Add(size_t number) {
    if (count++ < kNumbersKept) numbers.push_back(number);
  }
};

struct ImportRules {
  bool strict = false;          // a column the register does not have refuses the file
  bool keepDuplicates = false;  // a row equal to a stored version or an earlier row is added all the same
  bool shorten = false;         // a value over its column's width is cut, not refused
  size_t headerRow = 0;         // the header's row, by its number; 0: the first that names the columns
};

class ImportChecks : public ImportRows {
 public:
  static constexpr size_t kProblemsKept = 20;

  // Called for each row that passed every check, with its number and its
  // values in the register's column order.
  using RowFn = std::function<void(size_t number, RowValues&& row)>;
  // Told what the user should know though nothing is wrong: notes (`number`
  // 0) and every value cut by --shorten, in the file's order.
  using TellFn = std::function<void(size_t number, const std::string& message)>;

  // `fullRows`: whether every row holds a cell for every column (CSV text
  // does; a sheet leaves a row's empty cells at its end out). `names` must
  // outlive the checks.
  ImportChecks(const HeaderNames& names, ImportRules rules, bool fullRows, RowFn onRow, TellFn tell);

  // A client the register holds now: a row of the file equal to it is a
  // duplicate. Call before the first row.
  void AddCurrentClient(const RowValues& row);
  // A version of a client that the register keeps though it was replaced or
  // deleted: a row of the file equal to it (and to no current client) is
  // skipped as known. Call before the first row.
  void AddEarlierVersion(const RowValues& row);

  void TakeRow(size_t number, std::vector<std::string>& cells) override;
  void StopReading(ImportProblem problem) override;
  void Note(std::string note) override;
  // Ends the file: a file without a header is a problem.
  void Finish();

  // Whether no row within the first kHeaderSearchRows named enough of the
  // register's columns to be the header (the first row was then judged as
  // one). Known after Finish().
  bool HeaderMissing() const { return headerMissing_; }

  // The first kProblemsKept problems, in the file's order, and how many in all.
  const std::vector<ImportProblem>& Problems() const { return problems_; }
  size_t ProblemCount() const { return problemCount_; }
  // The rows that passed every check (the header not counted), and the
  // duplicates skipped.
  size_t RowCount() const { return rows_; }
  const SkippedRows& Duplicates() const { return duplicates_; }
  const SkippedRows& EarlierVersions() const { return earlierVersions_; }
  // A hash of the rows that passed, with their numbers: two readings that
  // took the same rows have the same.
  RowKeySet::Key Digest() const { return digest_.Value(); }

 private:
  void AddProblem(size_t number, std::string message);
  void TakeHeader(size_t number, const std::vector<std::string>& names);
  void TakeFirstRowForHeader();
  void TakeClient(size_t number, std::vector<std::string>& values);
  // Column `cell` (from 0) has no name: its values are left out with a note,
  // or, with ImportRules::strict, the file is refused.
  void LeaveOutUnnamed(size_t number, size_t cell);

  const HeaderNames& names_;
  ImportRules rules_;
  bool fullRows_;
  RowFn onRow_;
  TellFn tell_;
  bool headerFound_ = false;
  bool headerMissing_ = false;
  bool clientsChecked_ = true;
  bool stopped_ = false;
  // The rows with text above the header: while it is looked for, those read
  // (at most kHeaderSearchRows); once it is found, how many were left out.
  std::vector<std::pair<size_t, std::vector<std::string>>> pendingRows_;
  size_t rowsLeftOut_ = 0;
  std::vector<int> columnOfCell_;  // register column of each cell; -1 when left out
  size_t rows_ = 0;
  SkippedRows duplicates_;
  SkippedRows earlierVersions_;
  RowKeySet seen_;     // the current clients and the rows taken, for duplicates
  RowKeySet earlier_;  // the versions replaced or deleted
  RowsDigest digest_;
  ValueCut cut_;
  std::vector<ImportProblem> problems_;
  size_t problemCount_ = 0;
};

}  // namespace cadastro
