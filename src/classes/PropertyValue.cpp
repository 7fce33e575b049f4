/*
 * Holds one property value as a kind tag plus the storage that kind uses. The parser builds values
 * through the static factories, and property setters read them back through the As... accessors.
 * Each accessor checks the tag first and raises EReadError on a mismatch, so nothing is converted
 * silently. These errors carry no place; the form builder adds the line and property name.
 */
#include "PropertyValue.h"

#include <climits>

#include "Exceptions.h"

namespace cadastro {

TPropertyValue TPropertyValue::Integer(int64_t value) {
  TPropertyValue v(Kind::Integer);
  v.integer_ = value;
  return v;
}

TPropertyValue TPropertyValue::String(std::string text) {
  TPropertyValue v(Kind::String);
  v.text_ = std::move(text);
  return v;
}

TPropertyValue TPropertyValue::Boolean(bool value) {
  TPropertyValue v(Kind::Boolean);
  // Shares integer_ with the integer kind; the tag keeps AsInteger from accepting a boolean.
  v.integer_ = value ? 1 : 0;
  return v;
}

TPropertyValue TPropertyValue::Identifier(std::string name) {
  TPropertyValue v(Kind::Identifier);
  v.text_ = std::move(name);
  return v;
}

TPropertyValue TPropertyValue::Set(std::vector<std::string> members) {
  TPropertyValue v(Kind::Set);
  v.set_ = std::move(members);
  return v;
}

TPropertyValue TPropertyValue::Binary(std::vector<uint8_t> bytes) {
  TPropertyValue v(Kind::Binary);
  v.bytes_ = std::move(bytes);
  return v;
}

TPropertyValue TPropertyValue::Items(std::vector<TPropertyItem> items) {
  TPropertyValue v(Kind::Items);
  v.items_ = std::move(items);
  return v;
}

const char* TPropertyValue::KindName(Kind kind) {
  switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::String: return "string";
    case Kind::Boolean: return "boolean";
    case Kind::Identifier: return "identifier";
    case Kind::Set: return "set";
    case Kind::Binary: return "binary data";
    case Kind::Items: return "item list";
  }
  return "value";
}

// Reading an integer through AsString, for instance, gives "Invalid property value: string
// expected, integer found".
void TPropertyValue::Expect(Kind kind) const {
  if (kind_ != kind)
    throw EReadError(std::string("Invalid property value: ") + KindName(kind) + " expected, " +
                     KindName(kind_) + " found");
}

int TPropertyValue::AsInteger() const {
  Expect(Kind::Integer);
  // The parser accepts 64-bit numbers, so the narrowing is checked here; with a 32-bit int,
  // 3000000000 is refused.
  if (integer_ < INT_MIN || integer_ > INT_MAX)
    throw EReadError("Invalid property value: " + std::to_string(integer_) + " is out of range");
  return static_cast<int>(integer_);
}

// The reference points into this value, so it is valid only as long as the value lives.
const std::string& TPropertyValue::AsString() const {
  Expect(Kind::String);
  return text_;
}

bool TPropertyValue::AsBoolean() const {
  Expect(Kind::Boolean);
  return integer_ != 0;
}

const std::string& TPropertyValue::AsIdentifier() const {
  Expect(Kind::Identifier);
  return text_;
}

const std::vector<std::string>& TPropertyValue::AsSet() const {
  Expect(Kind::Set);
  return set_;
}

const std::vector<uint8_t>& TPropertyValue::AsBinary() const {
  Expect(Kind::Binary);
  return bytes_;
}

// Reads a block that starts with its own length, lowest byte first, and returns a copy without it.
// For {0300000001 0203} the bytes 03 00 00 00 give 3, three bytes follow, and the result is 01 02
// 03.
std::vector<uint8_t> TPropertyValue::AsCountedBinary() const {
  const std::vector<uint8_t>& bytes = AsBinary();
  if (bytes.size() < 4)
    throw EReadError("Invalid binary data: " + std::to_string(bytes.size()) +
                     " bytes, too short for the 4-byte count");
  const uint64_t count = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16 |
                         uint64_t(bytes[3]) << 24;
  // Cannot wrap below zero, because blocks shorter than four bytes were refused above.
  const uint64_t rest = bytes.size() - 4;
  if (count != rest)
    throw EReadError("Invalid binary data: the count says " + std::to_string(count) +
                     " bytes, " + std::to_string(rest) + " follow");
  return std::vector<uint8_t>(bytes.begin() + 4, bytes.end());
}

const std::vector<TPropertyItem>& TPropertyValue::AsItems() const {
  Expect(Kind::Items);
  return items_;
}

}  // namespace cadastro
