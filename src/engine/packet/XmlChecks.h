// The rules for single nodes of an XML packet: names, numbers, the
// attributes an element may carry, the XML declaration, the words of a
// column's attribute list. A failed check is DS_EBADPACKET with a message
// that the reader puts after the node's line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "Status.h"

namespace ds {
namespace xml {

// Names here are a few bytes long: a plain loop beats a call to strcmp.
inline bool Equal(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// A whole number of decimal digits, at most `max`.
bool ParseNumber(const char* s, uint64_t max, uint64_t& value);

// Names and values from the document, cut to a readable length for a message.
std::string Shown(const char* text);
// "<name>", for a message.
std::string Tag(const char* name);

// The message for a parse error at `at` (an offset in `bytes`): its line and column.
std::string NotWellFormed(const uint8_t* bytes, size_t at, const pugi::xml_parse_result& parsed);

// An attribute an element may carry. A text attribute may come in its hex form.
struct Slot {
  const char* name;
  bool text;
  pugi::xml_attribute attribute{};
  bool hex = false;
};

// Fills `slots` from the attributes of `n`; refuses unknown and repeated
// ones (the message begins with the element's tag).
Status GatherAttributes(pugi::xml_node n, Slot* slots, size_t count);
template <size_t N>
Status GatherAttributes(pugi::xml_node n, Slot (&slots)[N]) {
  return GatherAttributes(n, slots, N);
}

// The XML declaration gives version 1.0, an encoding that is UTF-8 or
// ASCII, and standalone "yes" or "no", if anything.
Status CheckDeclaration(pugi::xml_node declaration);

// A column's attribute list: known words ("unnamed readonly") separated by
// single blanks, none repeated, into DS_ATTR_* bits.
Status ReadAttributeWords(const char* words, unsigned& bits);

}  // namespace xml
}  // namespace ds
