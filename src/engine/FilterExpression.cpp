/*
 * Parses a filter in one pass from left to right and resolves its field to a column index. A
 * Reader walks the text while ReadFilterExpression takes the words and the quoted pattern in turn,
 * returning at the first mismatch. The column is looked up only once the whole form is accepted,
 * so a malformed filter with an unknown field is reported as malformed. The result is written only
 * on success.
 */
#include "FilterExpression.h"

#include "Text.h"

namespace ds {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Views the text without owning it, so the text must outlive the Reader and the words it returns.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_blanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool at_end() const { return pos_ == text_.size(); }
  // Not bounds-checked: callers test at_end() first.
  char peek() const { return text_[pos_]; }
  size_t pos() const { return pos_; }

  // A word runs up to a blank, a single quote or the end.
  std::string_view word() {
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '\'') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // REQUIRES: peek() == '\''. False when the closing quote is missing.
  bool quoted(std::string& out) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c != '\'') {
        out += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        // In 'd''or' the quote after d has another behind it, so one is kept and both are passed;
        // the quote after r has none, which ends the pattern as d'or.
        out += '\'';
        ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsLikeKeyword(std::string_view w) {
  if (w.size() != 4) return false;
  const char* like = "like";
  for (size_t i = 0; i < 4; ++i) {
    char c = w[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != like[i]) return false;
  }
  return true;
}

Status Refuse(std::string_view text, const std::string& why) {
  return Status::BadFilter("Cannot read the filter \"" + std::string(text) + "\": " + why);
}

}  // namespace

int FindColumn(const std::vector<Column>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameNameIgnoringCase(columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

Status ReadFilterExpression(std::string_view text, const std::vector<Column>& columns, FilterExpression& out) {
  // Comes before any Refuse, which would copy the invalid bytes into its message.
  if (!IsValidUtf8(text)) return Status::BadFilter("Cannot read the filter: the text is not valid UTF-8");
  Reader r(text);
  r.skip_blanks();
  const std::string_view field = r.word();
  if (field.empty())
    return Refuse(text, r.at_end() ? "it is empty" : "it must begin with a field name");
  r.skip_blanks();
  const std::string_view keyword = r.word();
  if (!IsLikeKeyword(keyword))
    return Refuse(text, "expected like after the field name " + std::string(field));
  r.skip_blanks();
  if (r.at_end() || r.peek() != '\'')
    return Refuse(text, "expected a pattern in single quotes after like");
  std::string pattern;
  if (!r.quoted(pattern)) return Refuse(text, "the pattern has no closing quote");
  r.skip_blanks();
  // The position counts bytes from 1: in name like 'a' x, the x at offset 14 is reported as 15.
  if (!r.at_end())
    return Refuse(text, "unexpected text after the pattern at position " + std::to_string(r.pos() + 1));

  const int column = FindColumn(columns, field);
  if (column < 0) return Status::NoField("Field '" + std::string(field) + "' not found");
  out.column = column;
  // Cut after the quotes are undone, so a doubled quote counts as one character.
  out.pattern = std::string(FirstCodePoints(pattern, kMaxPatternLength));
  return Status::Ok();
}

}  // namespace ds
