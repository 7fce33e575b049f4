#include "XmlText.h"

#include <cstdint>
#include <cstring>

#include "Utf8.h"
#include "Utf8Scan.h"
#include "XmlFormat.h"

namespace ds {
namespace xml {

namespace {

// What the writer does with each byte of a text.
enum ByteClass : uint8_t {
  kCopy = 0,     // written as it is
  kEscape = 1,   // written as a reference
  kNonAscii = 2, // part of a multi-byte character
  kNotXml = 3,   // a control character no XML 1.0 document may hold
};

struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    for (int b = 0; b < 256; ++b) {
      if (b >= 0x80) of[b] = kNonAscii;
      else if (b < 0x20) of[b] = (b == '\t' || b == '\n' || b == '\r') ? kEscape : kNotXml;
      else if (b == '"' || b == '&' || b == '<' || b == '>' || b == 0x7F) of[b] = kEscape;
      else of[b] = kCopy;
    }
  }
};
constexpr ClassTable kClass;

// The bytes at which the reader's plain copy stops: the end, markup, control
// characters and the start of multi-byte characters.
struct StopTable {
  bool of[256];
  constexpr StopTable() : of() {
    for (int b = 0; b < 256; ++b) of[b] = b < 0x20 || b >= 0x80 || b == '&' || b == '<';
  }
};
constexpr StopTable kStopsDecoding;

// Whether any of eight bytes is not kCopy for the writer.
inline bool NeedsWriting(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  const bool below_blank = ((x - kOnes * 0x20) & ~x & kHigh) != 0;
  return (x & kHigh) != 0 || below_blank || has_zero(x ^ (kOnes * '"')) || has_zero(x ^ (kOnes * '&')) ||
         has_zero(x ^ (kOnes * '<')) || has_zero(x ^ (kOnes * '>')) || has_zero(x ^ (kOnes * 0x7F));
}

// Whether any of eight bytes stops the plain copy (see StopTable).
inline bool StopsDecoding(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  const bool below_blank = ((x - kOnes * 0x20) & ~x & kHigh) != 0;
  return (x & kHigh) != 0 || below_blank || has_zero(x ^ (kOnes * '&')) || has_zero(x ^ (kOnes * '<'));
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True when the text from `from` on cannot be written with references alone.
bool NeedsHex(std::string_view text, size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = from; i < n;) {
    const uint8_t cls = kClass.of[p[i]];
    if (cls == kNotXml) return true;
    if (cls != kNonAscii) {
      ++i;
      continue;
    }
    char32_t c;
    const size_t len = utf8::Decode(p + i, n - i, c);
    if (len == 0 || !IsXmlChar(c)) return true;
    i += len;
  }
  return false;
}

char* Copy(char* d, const void* from, size_t n) {
  std::memcpy(d, from, n);
  return d + n;
}
char* Copy(char* d, std::string_view s) { return Copy(d, s.data(), s.size()); }

char* WriteReference(char* d, char32_t c) {
  char digits[8];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + c % 10);
    c /= 10;
  } while (c);
  *d++ = '&';
  *d++ = '#';
  while (n) *d++ = digits[--n];
  *d++ = ';';
  return d;
}

char* WriteEscape(char* d, unsigned char b) {
  switch (b) {
    case '"': return Copy(d, "&quot;", 6);
    case '&': return Copy(d, "&amp;", 5);
    case '<': return Copy(d, "&lt;", 4);
    case '>': return Copy(d, "&gt;", 4);
    default: return WriteReference(d, b);  // tab, line feed, carriage return, DEL
  }
}

char* WriteHex(char* d, std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *d++ = kDigits[b >> 4];
    *d++ = kDigits[b & 15];
  }
  return d;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string CodeText(char32_t c) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "U+";
  const int digits = c > 0xFFFF ? 6 : 4;
  for (int i = digits - 1; i >= 0; --i) s += kDigits[(c >> (4 * i)) & 15];
  return s;
}

// Reads the reference that starts at `p` (at '&'): sets its `length` and
// character `c`, or says what is wrong with it.
Status ReadReference(const char* p, char32_t& c, size_t& length) {
  const char* q = p + 1;
  if (*q == '#') {
    ++q;
    const bool hex = *q == 'x';
    if (hex) ++q;
    uint32_t value = 0;
    const char* digits = q;
    for (;; ++q) {
      const int d = hex ? HexValue(static_cast<unsigned char>(*q))
                        : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
      if (d < 0) break;
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (q == digits || *q != ';') return Status::BadPacket("a malformed character reference");
    if (value > 0x10FFFF || !IsXmlChar(value))
      return Status::BadPacket("a character reference to " +
                               (value > 0x10FFFF ? std::string("a value past U+10FFFF") : CodeText(value)) +
                               ", which XML does not allow");
    c = value;
    length = static_cast<size_t>(q + 1 - p);
    return Status::Ok();
  }
  static const struct {
    const char* name;
    size_t length;
    char value;
  } kEntities[] = {{"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}};
  for (const auto& e : kEntities) {
    size_t i = 0;
    while (i < e.length && q[i] == e.name[i]) ++i;
    if (i == e.length) {
      c = static_cast<unsigned char>(e.value);
      length = 1 + e.length;
      return Status::Ok();
    }
  }
  size_t n = 0;
  while (n < 32 && q[n] && q[n] != ';' && q[n] != '&') ++n;
  return Status::BadPacket("the unknown entity '&" + std::string(q, n) + (q[n] == ';' ? ";'" : "'"));
}

}  // namespace

void AppendTextAttribute(OutBuffer& out, std::string_view name, std::string_view text, bool ascii_only) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t plain = 0;
  while (n - plain >= 8) {
    uint64_t word;
    std::memcpy(&word, p + plain, 8);
    if (NeedsWriting(word)) break;
    plain += 8;
  }
  while (plain < n && kClass.of[p[plain]] == kCopy) ++plain;
  const bool hex = plain < n && NeedsHex(text, plain);

  // Written straight into the output: a byte of text takes at most six
  // bytes (&quot;), or two in hex. A text too long for that goes through a
  // string of its own.
  const size_t most = 1 + name.size() + 6 + (hex ? 2 : 6) * n;
  std::string spill;
  char* d = out.room(most);
  const bool spilled = d == nullptr;
  if (spilled) {
    spill.resize(most);
    d = &spill[0];
  }
  char* const begin = d;
  *d++ = ' ';
  d = Copy(d, name);
  if (hex) {
    d = Copy(d, kHexSuffix);
    d = Copy(d, "=\"", 2);
    d = WriteHex(d, text);
  } else {
    d = Copy(d, "=\"", 2);
    d = Copy(d, p, plain);
    for (size_t i = plain; i < n;) {
      const uint8_t cls = kClass.of[p[i]];
      if (cls == kCopy) {
        *d++ = static_cast<char>(p[i++]);
      } else if (cls == kEscape) {
        d = WriteEscape(d, p[i++]);
      } else {  // kNonAscii: NeedsHex has proved the sequence valid
        char32_t c = 0;
        const size_t len = utf8::Decode(p + i, n - i, c);
        d = ascii_only ? WriteReference(d, c) : Copy(d, p + i, len);
        i += len;
      }
    }
  }
  *d++ = '"';
  if (spilled) out.put(std::string_view(begin, static_cast<size_t>(d - begin)));
  else out.commit(d);
}

Status DecodeText(char* value, DecodedText& out) {
  auto* r = reinterpret_cast<unsigned char*>(value);
  auto* w = r;  // never ahead of r: every reference is longer than what it stands for
  size_t code_points = 0;
  for (;;) {
    // A run of plain ASCII, moved down only once a reference has shortened the text.
    unsigned char* run = r;
    for (;;) {
      uint64_t word;
      std::memcpy(&word, r, 8);  // the caller's padding makes this safe near the end
      if (StopsDecoding(word)) break;
      r += 8;
    }
    while (!kStopsDecoding.of[*r]) ++r;
    const size_t n = static_cast<size_t>(r - run);
    if (w != run) std::memmove(w, run, n);
    w += n;
    code_points += n;

    const unsigned char b = *r;
    if (b == 0) break;
    if (b == '&') {
      char32_t c = 0;
      size_t len = 0;
      if (Status read = ReadReference(reinterpret_cast<const char*>(r), c, len); !read.ok()) return read;
      r += len;
      w += utf8::Encode(c, reinterpret_cast<char*>(w));
    } else if (b >= 0x80) {
      char32_t c;
      // The NUL at the end stops any sequence that runs into it.
      const size_t len = utf8::Decode(r, 4, c);
      if (len == 0) {
        return Status::BadPacket("bytes that are not valid UTF-8");
      }
      if (c == 0xFFFE || c == 0xFFFF) {
        return Status::BadPacket("the character " + CodeText(c) + ", which XML does not allow");
      }
      for (size_t i = 0; i < len; ++i) *w++ = *r++;
    } else if (b == '\t' || b == '\n' || b == '\r') {
      *w++ = *r++;
    } else if (b == '<') {
      return Status::BadPacket("a '<' that is not written as &lt;");
    } else {
      return Status::BadPacket("the control character " + CodeText(b));
    }
    ++code_points;
  }
  out.text = std::string_view(value, static_cast<size_t>(w - reinterpret_cast<unsigned char*>(value)));
  out.code_points = code_points;
  return Status::Ok();
}

Status DecodeHexText(char* value, DecodedText& out) {
  const auto* r = reinterpret_cast<const unsigned char*>(value);
  char* w = value;
  while (*r) {
    const int hi = HexValue(r[0]);
    const int lo = hi < 0 ? -1 : HexValue(r[1]);
    if (lo < 0) {
      return Status::BadPacket("a hex form with a character that is not a hex digit, or an odd number of digits");
    }
    *w++ = static_cast<char>(hi * 16 + lo);
    r += 2;
  }
  const size_t length = static_cast<size_t>(w - value);
  const TextScan scan = ScanUtf8(value, length);
  if (!scan.valid || scan.has_nul) {
    return Status::BadPacket(scan.valid ? "a hex form that spells a NUL character" : "a hex form that is not valid UTF-8");
  }
  out.text = std::string_view(value, length);
  out.code_points = scan.code_points;
  return Status::Ok();
}

}  // namespace xml
}  // namespace ds
