// CsvWriter: rows as CSV text after RFC 4180: values separated by a comma
// (or the separator asked for), records ended by CRLF, a value quoted when it
// holds the separator, a quote, a line break or blanks at either end (quotes
// inside doubled). A null value is written empty. The text is UTF-8,
// optionally after a byte-order mark.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cadastro {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

struct CsvStyle {
  char separator = ',';
  // A value that begins with = + - or @ gets a ' in front, so that a
  // spreadsheet opening the file shows it as text instead of running it as a
  // formula. The file then no longer holds the values exactly.
  bool protectFormulas = false;
};

// Appends one record to `out`.
void AppendCsvRecord(std::string& out, const std::vector<std::optional<std::string>>& values,
                     const CsvStyle& style = {});
void AppendCsvRecord(std::string& out, const std::vector<std::string>& values, const CsvStyle& style = {});

}  // namespace cadastro
