// CsvReader: CSV text (RFC 4180) read record by record with libcsv, each
// record with the line of the file it starts on, as a person looking at the
// file counts lines (a line break inside a quoted value starts a new line).
//
// Records end at LF or CRLF; empty lines between records are skipped. A UTF-8
// byte-order mark at the start is not part of the first value. Values are
// kept exactly as written: blanks around an unquoted value stay, and a quoted
// value may hold commas, quotes (doubled) and line breaks. The reading is
// strict: a quote inside an unquoted value, text after a closing quote or a
// quoted value never closed stop it with a problem.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cadastro {

struct CsvProblem {
  size_t line;
  std::string message;
};

class CsvReader {
 public:
  // Called once per record: the line it starts on and its values.
  using RecordFn = std::function<void(size_t line, const std::vector<std::string>& values)>;
  // Called now and then with the bytes read so far, for a progress display.
  using ProgressFn = std::function<void(size_t bytesRead)>;

  // Reads all of `text`, calling `onRecord` for each record in order.
  // Returns the problem that stopped the reading, or nothing when all of it
  // was read. Records before the problem have been handed over.
  static std::optional<CsvProblem> Read(std::string_view text, const RecordFn& onRecord,
                                        const ProgressFn& onProgress = nullptr);
};

}  // namespace cadastro
