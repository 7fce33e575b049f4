// CsvReader: CSV text (RFC 4180) read record by record with libcsv, as a
// stream: the text is handed over in pieces of any size, and no more than
// kMaxRecordBytes of it is held at once. Each record comes with the line of
// the file it starts on, as a person looking at the file counts lines (a line
// break inside a quoted value starts a new line).
//
// Records end at LF or CRLF; empty lines between records are skipped. Values
// are kept exactly as written: blanks around an unquoted value stay, and a
// quoted value may hold separators, quotes (doubled) and line breaks. The
// reading is strict: a quote inside an unquoted value, text after a closing
// quote, a quoted value never closed, and a line or record longer than
// kMaxRecordBytes stop it with a problem.
#pragma once

#include <csv.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImportRows.h"

namespace cadastro {

using CsvProblem = ImportProblem;

class CsvReader {
 public:
  // A line (or a record of several lines) longer than this is no row of a
  // register: a few hundred bytes hold a client, and this leaves room for
  // many more columns than the register's.
  static constexpr size_t kMaxRecordBytes = size_t{64} * 1024;

  // Called once per record: the line it starts on and its values (which
  // may be moved from).
  using RecordFn = std::function<void(size_t line, std::vector<std::string>& values)>;

  CsvReader(char separator, RecordFn onRecord);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next piece of the text. Returns the problem that stopped the
  // reading; the reader takes nothing more after one.
  std::optional<CsvProblem> Feed(std::string_view piece);
  // Ends the text: the last record may end without a line break.
  std::optional<CsvProblem> Finish();

  // The line the reading has reached (the one the next byte belongs to).
  size_t CurrentLine() const { return line_ + 1; }

  // Reads all of `text` at once.
  static std::optional<CsvProblem> Read(std::string_view text, char separator, const RecordFn& onRecord);

 private:
  struct ParserDeleter {
    void operator()(csv_parser* p) const;
  };
  static void OnValue(void* text, size_t length, void* reader);
  static void OnRecordEnd(int terminator, void* reader);
  std::optional<CsvProblem> TakeLine(std::string_view line);
  std::optional<CsvProblem> Stop(size_t line, std::string message);

  std::unique_ptr<csv_parser, ParserDeleter> parser_;
  RecordFn onRecord_;
  std::string pending_;  // the start of a line whose end has not come yet
  std::vector<std::string> values_;
  size_t line_ = 0;          // lines read whole
  size_t recordLine_ = 0;    // the line the record under way starts on
  size_t recordBytes_ = 0;   // its length so far
  bool betweenRecords_ = true;
  bool recordEnded_ = false;  // a record ended in the line fed last
  bool stopped_ = false;
};

}  // namespace cadastro
