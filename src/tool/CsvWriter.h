// CsvWriter: rows as CSV text after RFC 4180: values separated by commas,
// records ended by CRLF, a value quoted when it holds a comma, a quote, a
// line break or blanks at either end (quotes inside doubled). A null value is
// written empty. The text is UTF-8, optionally after a byte-order mark.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cadastro {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Appends one record to `out`.
void AppendCsvRecord(std::string& out, const std::vector<std::optional<std::string>>& values);
void AppendCsvRecord(std::string& out, const std::vector<std::string>& values);

}  // namespace cadastro
