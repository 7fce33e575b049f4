// Folded with ICU, as the table's case-insensitive search folds a name:
// case folding, then the canonical decomposition without its combining marks.
#include "HeaderNames.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "FieldText.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

// The bound must agree with the extern declaration in the header. An alias has effect only if its
// column is found in the register when HeaderNames is built.
const HeaderAlias kHeaderAliases[2] = {
    {"Endereço", "Emdereco"},
    {"Endereco", "Emdereco"},
};

namespace {

// Blanks as spreadsheet cells hold them: spaces, tabs, no-break spaces.
bool IsBlank(UChar32 c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x202F; }

}  // namespace

std::string FoldedHeaderName(const std::string& name) {
  // Converting would turn broken bytes into replacement characters, and two different broken names
  // could then compare equal.
  if (!IsValidUtf8(name)) return name;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  // Both are positions in UTF-16 units. They are moved by whole characters, so a character stored
  // as two units is never split.
  int32_t begin = 0, end = text.length();
  while (begin < end && IsBlank(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin && IsBlank(text.char32At(text.moveIndex32(end, -1))))
    end = text.moveIndex32(end, -1);
  text = icu::UnicodeString(text, begin, end - begin);
  // For " ENDEREÇO " the trimmed text folds to "endereço", decomposition splits ç into c and a
  // combining cedilla, and the loop below drops the cedilla, leaving "endereco".
  text.foldCase();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // If ICU fails, the name is returned as given, so it matches only names that come out exactly
  // the same.
  if (U_FAILURE(status)) return name;
  const icu::UnicodeString decomposed = nfd->normalize(text, status);
  if (U_FAILURE(status)) return name;
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  std::string folded;
  bare.toUTF8String(folded);
  return folded;
}

HeaderNames::HeaderNames(std::vector<RegisterColumn> columns, const std::vector<std::string>& maps)
    : columns_(std::move(columns)) {
  // Compares folded names, so the column in --map may be written without regard to case or
  // accents.
  const auto columnNamed = [&](const std::string& name) {
    const std::string folded = FoldedHeaderName(name);
    for (size_t i = 0; i < columns_.size(); ++i)
      if (FoldedHeaderName(columns_[i].name) == folded) return static_cast<int>(i);
    return -1;
  };
  for (const std::string& map : maps) {
    // A column name holds no "=", a header text might: split at the last one.
    const size_t equals = map.rfind('=');
    // Refuses "Morada", "=Nome" and "Morada=". With the split at the last sign, "a=b=Nome" maps
    // the header "a=b" to Nome.
    if (equals == std::string::npos || equals == 0 || equals + 1 == map.size())
      throw UsageError(Format(Tr("--map '%1': give it as HEADER=COLUMN, for example --map 'Morada=Emdereco'"), map));
    const int column = columnNamed(map.substr(equals + 1));
    if (column < 0)
      throw UsageError(Format(Tr("--map '%1': the register has no column %2; its columns are %3"), map,
                              map.substr(equals + 1), ColumnList()));
    // ColumnOf returns the first match, so the order in which the three groups are added is their
    // priority: --map 'Nome=Cidade' overrides the column's own name.
    names_.emplace_back(FoldedHeaderName(map.substr(0, equals)), column);
  }
  for (size_t i = 0; i < columns_.size(); ++i)
    names_.emplace_back(FoldedHeaderName(columns_[i].name), static_cast<int>(i));
  for (const HeaderAlias& alias : kHeaderAliases) {
    const int column = columnNamed(alias.column);
    if (column >= 0) names_.emplace_back(FoldedHeaderName(alias.name), column);
  }
}

int HeaderNames::ColumnOf(const std::string& header) const {
  const std::string folded = FoldedHeaderName(header);
  // A blank cell names no column, even if a map with a blank left side has put an empty name in
  // the list.
  if (folded.empty()) return -1;
  for (const auto& [name, column] : names_)
    if (name == folded) return column;
  return -1;
}

size_t HeaderNames::NamedCount(const std::vector<std::string>& cells) const {
  std::vector<bool> named(columns_.size(), false);
  size_t count = 0;
  for (const std::string& cell : cells) {
    const int column = ColumnOf(cell);
    // The cells "Nome", "NOME" and "Cidade" count as 2, so a repeated name cannot make a row look
    // like a header.
    if (column >= 0 && !named[static_cast<size_t>(column)]) {
      named[static_cast<size_t>(column)] = true;
      ++count;
    }
  }
  return count;
}

bool HeaderNames::NamesAHeader(const std::vector<std::string>& cells) const {
  // Three columns need two named, one column needs one. Without the first test a register with no
  // columns would need none, and every row would pass as a header.
  return !columns_.empty() && NamedCount(cells) >= std::min<size_t>(2, columns_.size());
}

std::string HeaderNames::ColumnList() const {
  if (columns_.empty()) return std::string();
  std::string list = columns_[0].name;
  // The last name is left for the translated "and" below; a single column is returned alone.
  for (size_t i = 1; i + 1 < columns_.size(); ++i) list += ", " + columns_[i].name;
  return columns_.size() > 1 ? Format(Tr("%1 and %2"), list, columns_.back().name) : list;
}

}  // namespace cadastro
