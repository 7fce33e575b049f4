// TPropertyValue: one stored value of a window definition, as the reader
// found it: an integer, a quoted string, a boolean, an identifier (an
// enumeration value, a colour, a component or handler name), a set of
// identifiers, binary data, or a list of items (collections such as the
// column definitions of a table). Property setters take the value they expect
// through the As... accessors, which reject a value of another kind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cadastro {

class TPropertyValue;

// One item of an item list: its properties in stored order.
struct TPropertyItem {
  std::vector<std::pair<std::string, TPropertyValue>> Properties;
  int Line = 0;  // where the item starts in the definition
};

class TPropertyValue {
 public:
  enum class Kind { Integer, String, Boolean, Identifier, Set, Binary, Items };

  static TPropertyValue Integer(int64_t value);
  static TPropertyValue String(std::string text);
  static TPropertyValue Boolean(bool value);
  static TPropertyValue Identifier(std::string name);
  static TPropertyValue Set(std::vector<std::string> members);
  static TPropertyValue Binary(std::vector<uint8_t> bytes);
  static TPropertyValue Items(std::vector<TPropertyItem> items);

  Kind GetKind() const { return kind_; }
  // "integer", "string", ... for messages.
  static const char* KindName(Kind kind);

  // Each accessor THROWS EReadError when the value is of another kind.
  // AsInteger also rejects values outside the range of int.
  int AsInteger() const;
  const std::string& AsString() const;
  bool AsBoolean() const;
  const std::string& AsIdentifier() const;
  const std::vector<std::string>& AsSet() const;
  const std::vector<uint8_t>& AsBinary() const;
  // Binary data stored with its own length: a 4-byte little-endian byte count
  // followed by exactly that many bytes. Returns the bytes after the count.
  // THROWS EReadError when the count is missing or does not match.
  std::vector<uint8_t> AsCountedBinary() const;
  const std::vector<TPropertyItem>& AsItems() const;

 private:
  explicit TPropertyValue(Kind kind) : kind_(kind) {}
  void Expect(Kind kind) const;

  Kind kind_;
  int64_t integer_ = 0;
  std::string text_;  // string or identifier
  std::vector<std::string> set_;
  std::vector<uint8_t> bytes_;
  std::vector<TPropertyItem> items_;
};

}  // namespace cadastro
