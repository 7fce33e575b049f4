// Written by hand rather than with libcsv's writer, which quotes every value:
// a header that reads Nome,Emdereco,Cidade and plain values left unquoted
// keep the file readable and easy to use from a shell.
#include "CsvWriter.h"

namespace cadastro {
namespace {

// Blanks at either end are quoted too, so that no reader that trims unquoted
// values loses them.
bool NeedsQuotes(const std::string& value) {
  if (value.find_first_of(",\"\r\n") != std::string::npos) return true;
  return !value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                            value.front() == '\t' || value.back() == '\t');
}

void AppendValue(std::string& out, const std::string& value) {
  if (!NeedsQuotes(value)) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendCsvRecord(std::string& out, const std::vector<std::optional<std::string>>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    if (values[i]) AppendValue(out, *values[i]);
  }
  out += "\r\n";
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    AppendValue(out, values[i]);
  }
  out += "\r\n";
}

}  // namespace cadastro
