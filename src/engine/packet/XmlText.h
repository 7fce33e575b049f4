// Texts inside XML attribute values: writing them so that every character
// comes back exactly, and reading them back strictly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "OutBuffer.h"
#include "Status.h"

namespace ds {
namespace xml {

// Appends ` name="text"` with the text escaped: quotes, `<`, `&`, `>`, tabs,
// line breaks and DEL as references, and, when `ascii_only`, every non-ASCII
// character as a numeric reference. A text that holds a character XML cannot
// carry (or is not valid UTF-8) is written as ` name-hex="..."` instead.
void AppendTextAttribute(OutBuffer& out, std::string_view name, std::string_view text, bool ascii_only);

struct DecodedText {
  std::string_view text;
  size_t code_points = 0;
};

// Decodes an attribute value in place. `value` is NUL-terminated and lies in
// a buffer the caller owns, readable for at least 7 bytes past that NUL
// (the text is read eight bytes at a time); the decoded text is never
// longer. Accepts the
// five predefined entities and numeric references to XML characters; refuses
// any other entity, a raw `<`, a control character, U+FFFE/U+FFFF and
// invalid UTF-8 (DS_EBADPACKET, the message naming what the value holds,
// phrased to follow "holds ").
Status DecodeText(char* value, DecodedText& out);

// Decodes the value of a `-hex` attribute in place: an even number of hex
// digits that spell valid UTF-8 without NUL.
Status DecodeHexText(char* value, DecodedText& out);

}  // namespace xml
}  // namespace ds
