// Written by hand rather than with libcsv's writer, which quotes every value:
// a header that reads Nome,Emdereco,Cidade and plain values left unquoted
// keep the file readable and easy to use from a shell.
#include "CsvWriter.h"

namespace cadastro {
namespace {

// Blanks at either end are quoted too, so that no reader that trims unquoted
// values loses them.
bool NeedsQuotes(const std::string& value, char separator) {
  if (value.find_first_of("\"\r\n") != std::string::npos || value.find(separator) != std::string::npos)
    return true;
  return !value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                            value.front() == '\t' || value.back() == '\t');
}

bool LooksLikeAFormula(const std::string& value) {
  return !value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@');
}

void AppendValue(std::string& out, const std::string& value, const CsvStyle& style) {
  const bool protect = style.protectFormulas && LooksLikeAFormula(value);
  if (!NeedsQuotes(value, style.separator)) {
    if (protect) out += '\'';
    out += value;
    return;
  }
  out += '"';
  if (protect) out += '\'';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendCsvRecord(std::string& out, const std::vector<std::optional<std::string>>& values,
                     const CsvStyle& style) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += style.separator;
    if (values[i]) AppendValue(out, *values[i], style);
  }
  out += "\r\n";
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& values, const CsvStyle& style) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += style.separator;
    AppendValue(out, values[i], style);
  }
  out += "\r\n";
}

}  // namespace cadastro
