// CsvImport: the records of a CSV file checked against the register's columns
// and turned into rows. The first record is the header: it names every column
// of the register once, in any order, case ignored. Every later record is one
// new client, whose values must be UTF-8 text without NUL that fits its
// column. An empty value is a null one, as a cell never typed in.
//
// Each problem found is kept with its line, so that the whole file can be
// checked before anything is written, and every problem told at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CsvReader.h"
#include "Register.h"

namespace cadastro {

class CsvImport {
 public:
  // Called for each record that passed every check, with its line and its
  // values in the register's column order.
  using RowFn = std::function<void(size_t line, RowValues&& row)>;

  // `findColumn` gives the index of the register's column named (case
  // ignored) by a header text, or -1.
  CsvImport(std::vector<RegisterColumn> columns, std::function<int(const std::string&)> findColumn,
            RowFn onRow);

  // Takes the next record of the file.
  void Take(size_t line, const std::vector<std::string>& values);
  // Records a problem of the file's reading itself (broken quoting).
  void AddProblem(const CsvProblem& problem) { problems_.push_back(problem); }
  // Ends the file: a file without a header is a problem.
  void Finish();

  const std::vector<CsvProblem>& Problems() const { return problems_; }
  // The records that passed every check so far (the header not counted).
  size_t RowCount() const { return rows_; }

 private:
  void TakeHeader(size_t line, const std::vector<std::string>& names);
  void TakeRow(size_t line, const std::vector<std::string>& values);
  std::string ColumnList() const;

  std::vector<RegisterColumn> columns_;
  std::function<int(const std::string&)> findColumn_;
  RowFn onRow_;
  bool headerSeen_ = false;
  std::vector<int> columnOfValue_;  // register column of each value; -1 when unknown
  size_t rows_ = 0;
  std::vector<CsvProblem> problems_;
};

}  // namespace cadastro
