/*
 * Checks and converts single pieces of an XML packet and builds the text for its error messages.
 * GatherAttributes is the base: it sorts an element's attributes into the caller's slots, after
 * which callers, CheckDeclaration among them, address each slot by its index and treat an empty
 * one as absent.
 */
#include "XmlChecks.h"

#include <cstring>

#include "PacketChecks.h"
#include "XmlFormat.h"

namespace ds {
namespace xml {

namespace {

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

// Testing the limit after each digit stops long input early, but `max` * 10 + 9 must fit in 64
// bits. `value` is set only on success.
bool ParseNumber(const char* s, uint64_t max, uint64_t& value) {
  if (*s == 0) return false;
  uint64_t v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    if (v > max) return false;
  }
  value = v;
  return true;
}

std::string Shown(const char* text) { return packet::Quoted(text); }

// Borrows the shortening from Quoted, then swaps the quotes for angle brackets.
std::string Tag(const char* name) {
  std::string quoted = packet::Quoted(name);
  return "<" + quoted.substr(1, quoted.size() - 2) + ">";
}

std::string NotWellFormed(const uint8_t* bytes, size_t at, const pugi::xml_parse_result& parsed) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    // Continuation bytes are skipped, so the column counts characters: "é" takes two bytes but
    // moves it by one.
    if (bytes[i] == '\n')
      ++line, column = 1;
    else if ((bytes[i] & 0xC0) != 0x80)
      ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": the XML is not well-formed (" +
         parsed.description() + ")";
}

Status GatherAttributes(pugi::xml_node n, Slot* slots, size_t count) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    Slot* match = nullptr;
    bool hex = false;
    for (Slot* s = slots; s != slots + count; ++s) {
      const size_t len = std::strlen(s->name);
      if (std::strncmp(name, s->name, len) != 0) continue;
      // What follows the slot's name must be nothing or exactly the hex suffix, so a longer name
      // that merely starts the same does not match.
      if (name[len] == 0 || (s->text && Equal(name + len, kHexSuffix))) {
        match = s;
        hex = name[len] != 0;
        break;
      }
    }
    if (!match) return Status::BadPacket(Tag(n.name()) + ": unknown attribute " + Shown(name));
    // The plain and hex forms share one slot, so giving both is refused as a repeat. The slots
    // must come in empty.
    if (match->attribute)
      return Status::BadPacket(Tag(n.name()) + ": the attribute " + Shown(match->name) + " is given twice");
    match->attribute = a;
    match->hex = hex;
  }
  return Status::Ok();
}

Status CheckDeclaration(pugi::xml_node n) {
  Slot slots[] = {{"version", false}, {"encoding", false}, {"standalone", false}};
  if (Status s = GatherAttributes(n, slots); !s.ok()) return s;
  if (!slots[0].attribute || !Equal(slots[0].attribute.value(), "1.0"))
    return Status::BadPacket("the XML declaration must give version=\"1.0\"");
  if (slots[1].attribute) {
    const char* e = slots[1].attribute.value();
    if (!EqualNoCase(e, "UTF-8") && !EqualNoCase(e, "US-ASCII") && !EqualNoCase(e, "ASCII"))
      return Status::BadPacket("the encoding " + Shown(e) + " is not supported (only UTF-8)");
  }
  if (slots[2].attribute && !Equal(slots[2].attribute.value(), "yes") && !Equal(slots[2].attribute.value(), "no"))
    return Status::BadPacket("standalone must be \"yes\" or \"no\"");
  return Status::Ok();
}

// An empty list is accepted and gives no bits.
Status ReadAttributeWords(const char* words, unsigned& bits) {
  bits = 0;
  const char* p = words;
  while (*p) {
    const char* end = p;
    while (*end && *end != ' ') ++end;
    const std::string word(p, end);
    unsigned bit = 0;
    for (const AttributeWord& a : kAttributeWords)
      if (word == a.word) bit = a.bit;
    // A leading or doubled blank yields an empty word, which ends up here as unknown.
    if (bit == 0 || (bits & bit))
      return Status::BadPacket((bit == 0 ? "unknown column attribute '" : "repeated column attribute '") + word + "'");
    bits |= bit;
    p = *end ? end + 1 : end;
    // Without this test the loop would simply end after a trailing blank and accept it.
    if (*end && *p == 0) return Status::BadPacket("the attribute list ends with a blank");
  }
  return Status::Ok();
}

}  // namespace xml
}  // namespace ds
