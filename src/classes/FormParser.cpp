// Parsing a window definition: blanks and comments, words, strings, numbers,
// sets, item lists and hex bytes, each with the line it starts on.
#include "FormParser.h"

#include <cctype>
#include <utility>
#include <vector>

#include "Exceptions.h"

namespace cadastro {

namespace {

// A recursive descent parser over one shared position. Each method starts at or before its token
// and leaves pos_ just after it. Lines are counted in SkipBlanks alone, which works because no
// single token may contain a line break.
class Parser {
 public:
  Parser(const std::string& text, std::string source) : text_(text), source_(std::move(source)) {}

  ObjectNode ParseDefinition() {
    ObjectNode root = ParseObject();
    SkipBlanks();
    // Blanks and comments may follow the last "end"; a second object may not.
    if (pos_ < text_.size()) Fail("text after the end of the definition");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReadError(source_ + " line " + std::to_string(line_) + ": " + what);
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Skips blanks, then shows the next character without consuming it; '\0' stands for the end of
  // the text. Callers rely on pos_ being at that character afterwards.
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IdentPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // An identifier; with `dotted`, also a qualified name such as Font.Height.
  std::string Identifier(const char* what, bool dotted = false) {
    if (!IdentStart(Peek())) Fail(std::string(what) + " expected");
    const size_t start = pos_;
    for (;;) {
      while (pos_ < text_.size() && IdentPart(text_[pos_])) ++pos_;
      // A dot is taken only when a name follows it: "Font.Style" is read as one name, while in
      // "Font. Style" reading stops before the dot.
      if (dotted && pos_ + 1 < text_.size() && text_[pos_] == '.' && IdentStart(text_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      break;
    }
    return text_.substr(start, pos_ - start);
  }

  // Compares the whole word, so "endpoint" is not taken for "end". The comparison is
  // case-sensitive, unlike the one for True and False, and the word is not consumed.
  bool AtWord(const char* word) {
    if (!IdentStart(Peek())) return false;
    size_t end = pos_;
    while (end < text_.size() && IdentPart(text_[end])) ++end;
    return text_.compare(pos_, end - pos_, word) == 0 && end - pos_ == std::char_traits<char>::length(word);
  }

  void Word(const char* word) {
    if (!AtWord(word)) Fail(std::string("'") + word + "' expected");
    pos_ += std::char_traits<char>::length(word);
  }

  ObjectNode ParseObject() {
    ObjectNode node;
    Word("object");
    // Taken right after the keyword, before reading the name can move on to a later line.
    node.Line = line_;
    node.Name = Identifier("component name");
    Expect(':');
    node.ClassName = Identifier("class name");
    for (;;) {
      if (Peek() == '\0') Fail("'end' expected before the end of the text");
      // The keywords are tested before properties, so a property cannot be named "end" or
      // "object".
      if (AtWord("end")) {
        Word("end");
        return node;
      }
      if (AtWord("object")) {
        node.Children.push_back(ParseObject());
      } else {
        node.Properties.push_back(ParseProperty());
      }
    }
  }

  PropertyNode ParseProperty() {
    SkipBlanks();
    // Saved before the value is read, since an item list or hex block can span many lines and
    // would move line_ on.
    const int line = line_;
    std::string name = Identifier("property name", true);
    Expect('=');
    return PropertyNode{std::move(name), ParseValue(), line};
  }

  TPropertyValue ParseValue() {
    // The first character alone decides the kind, so each value form must start differently. For
    // example, 208 starts with a digit and becomes an integer, while clBtnFace starts with a
    // letter and becomes an identifier.
    const char c = Peek();
    if (c == '\'') return TPropertyValue::String(QuotedString());
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return TPropertyValue::Integer(Number());
    if (c == '[') return TPropertyValue::Set(SetMembers());
    if (c == '{') return TPropertyValue::Binary(HexBytes());
    if (c == '<') return TPropertyValue::Items(ItemList());
    if (IdentStart(c)) {
      std::string word = Identifier("value");
      if (SameName(word, "True")) return TPropertyValue::Boolean(true);
      if (SameName(word, "False")) return TPropertyValue::Boolean(false);
      return TPropertyValue::Identifier(std::move(word));
    }
    Fail("property value expected");
  }

  std::string QuotedString() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      // Refusing the line break here keeps strings on one line and the line count right.
      if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
      const char c = text_[pos_++];
      if (c != '\'') {
        // For 'It''s' the first inner quote is followed by another, so one quote is added and both
        // are passed; the last quote stands alone and ends the string, giving It's.
        out += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        out += '\'';
        ++pos_;
      } else {
        return out;
      }
    }
  }

  int64_t Number() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
      Fail("digit expected");
    int64_t value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Checked before multiplying, so value * 10 + 9 still fits. The digits are gathered as a
      // positive number, so negating them cannot overflow either.
      if (value > (INT64_MAX - 9) / 10) Fail("number too large");
      value = value * 10 + (text_[pos_++] - '0');
    }
    // Without this, "12abc" would be read as 12, with "abc" left over as the next property name.
    if (pos_ < text_.size() && IdentPart(text_[pos_])) Fail("invalid number");
    return negative ? -value : value;
  }

  std::vector<std::string> SetMembers() {
    Expect('[');
    std::vector<std::string> members;
    if (Peek() == ']') {
      ++pos_;
      return members;
    }
    for (;;) {
      // After a comma a name must follow, so "[fsBold,]" is refused while "[]" is an empty set.
      members.push_back(Identifier("set member"));
      if (Peek() == ']') {
        ++pos_;
        return members;
      }
      Expect(',');
    }
  }

  std::vector<uint8_t> HexBytes() {
    Expect('{');
    std::vector<uint8_t> bytes;
    // The first digit of a pair waits here; -1 means none is waiting.
    int high = -1;
    for (;;) {
      // Peek skips blanks and comments, so white space may even separate the two digits of one
      // byte.
      const char c = Peek();
      if (c == '}') break;
      if (c == '\0') Fail("'}' expected");
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else Fail(std::string("invalid character '") + c + "' in binary data");
      ++pos_;
      if (high < 0) {
        high = digit;
      } else {
        // For "A7", high is 10 and digit is 7, giving 10 * 16 + 7 = 167.
        bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    if (high >= 0) Fail("odd number of hex digits in binary data");
    ++pos_;
    return bytes;
  }

  std::vector<TPropertyItem> ItemList() {
    Expect('<');
    std::vector<TPropertyItem> items;
    // At the end of the text Peek gives '\0', so the loop goes on to Word, which fails with
    // "'item' expected".
    while (Peek() != '>') {
      TPropertyItem item;
      Word("item");
      item.Line = line_;
      while (!AtWord("end")) {
        if (Peek() == '\0') Fail("'end' expected");
        PropertyNode p = ParseProperty();
        // The property's own line is dropped here; messages about an item have only the item's
        // line.
        item.Properties.emplace_back(std::move(p.Name), std::move(p.Value));
      }
      Word("end");
      items.push_back(std::move(item));
    }
    ++pos_;
    return items;
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& text_;
  std::string source_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

ObjectNode ParseFormDefinition(const std::string& text, const std::string& source) {
  return Parser(text, source).ParseDefinition();
}

}  // namespace cadastro
