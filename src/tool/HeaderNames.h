// HeaderNames: which register column a header cell names, as people write
// column names. Case, accents and blanks around the name are ignored
// ("ENDERECO ", "cidade"), a few names people use for a column are taken for
// it (kHeaderAliases), and the user may map any other (--map 'Morada=Emdereco').
// It also tells a header from the rows an office puts above it (a title, a
// date, a blank row): the header is the first row within the first
// kHeaderSearchRows that names at least two of the register's columns.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Register.h"

namespace cadastro {

// Other names for a register's columns, taken wherever the register has the
// column. Matched as any header name is (case and accents ignored), so
// "Endereço", "Endereco" and "ENDEREÇO" all name Emdereco.
struct HeaderAlias {
  const char* name;
  const char* column;
};
extern const HeaderAlias kHeaderAliases[2];

// The rows, by the numbers the file shows, among which the header is looked for.
constexpr size_t kHeaderSearchRows = 10;

// The text a header name is compared by: blanks at either end dropped, case
// folded, accents removed. Invalid UTF-8 folds to itself.
std::string FoldedHeaderName(const std::string& name);

class HeaderNames {
 public:
  // `maps` holds the user's "HEADER=COLUMN" pairs.
  // THROWS UsageError for a pair without "=", an empty side, or a column the
  // register does not have.
  HeaderNames(std::vector<RegisterColumn> columns, const std::vector<std::string>& maps = {});

  // The index of the register column `header` names, or -1. The user's maps
  // come first, then the columns' own names, then the aliases.
  int ColumnOf(const std::string& header) const;

  // How many of the register's columns `cells` name, each counted once.
  size_t NamedCount(const std::vector<std::string>& cells) const;
  // Whether `cells` can be the header: they name at least two of the
  // register's columns (all of them, for a register of one column).
  bool NamesAHeader(const std::vector<std::string>& cells) const;

  const std::vector<RegisterColumn>& Columns() const { return columns_; }
  // "Nome, Emdereco and Cidade".
  std::string ColumnList() const;

 private:
  std::vector<RegisterColumn> columns_;
  // Folded header text and column index, in the order they are tried.
  std::vector<std::pair<std::string, int>> names_;
};

}  // namespace cadastro
