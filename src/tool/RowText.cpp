#include "RowText.h"

namespace cadastro {

std::string RowLine(const RowValues& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += " | ";
    if (!values[i]) continue;
    for (char c : *values[i]) {
      switch (c) {
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\\': line += "\\\\"; break;
        default: line += c;
      }
    }
  }
  return line;
}

std::string Clients(size_t count) {
  return std::to_string(count) + (count == 1 ? " client" : " clients");
}

}  // namespace cadastro
