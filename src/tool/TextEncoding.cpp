#include "TextEncoding.h"
#include "Translate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace cadastro {
namespace {

struct EncodingInfo {
  TextEncoding encoding;
  const char* name;   // for people
  const char* iconv;  // for the C library
};

const EncodingInfo kEncodings[] = {
    {TextEncoding::kUtf8, "UTF-8", "UTF-8"},
    {TextEncoding::kUtf16Le, "UTF-16LE", "UTF-16LE"},
    {TextEncoding::kUtf16Be, "UTF-16BE", "UTF-16BE"},
    {TextEncoding::kWindows1252, "Windows-1252", "WINDOWS-1252"},
    {TextEncoding::kLatin1, "ISO-8859-1", "ISO-8859-1"},
};

const EncodingInfo& Info(TextEncoding encoding) {
  for (const EncodingInfo& info : kEncodings)
    if (info.encoding == encoding) return info;
  return kEncodings[0];
}

// Spellings people use, lower case and without "-" or "_".
const std::pair<const char*, TextEncoding> kSpellings[] = {
    {"utf8", TextEncoding::kUtf8},           {"utf16", TextEncoding::kUtf16Le},
    {"utf16le", TextEncoding::kUtf16Le},     {"utf16be", TextEncoding::kUtf16Be},
    {"windows1252", TextEncoding::kWindows1252}, {"cp1252", TextEncoding::kWindows1252},
    {"iso88591", TextEncoding::kLatin1},     {"latin1", TextEncoding::kLatin1},
};

iconv_t Open(const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  // iconv_open fails with (iconv_t)-1.
  if (reinterpret_cast<intptr_t>(converter) == -1)
    throw std::runtime_error(Format(Tr("the C library cannot convert from %1 to %2"), from, to));
  return converter;
}

// Converts as much of [in, in + inLeft) as it can, appending to `out`, and
// leaves `in` at the first character it could not convert: 0 when all was
// converted, else the errno that stopped it (EINVAL: a character cut at the
// end; EILSEQ: a character the other side cannot hold).
int ConvertInto(iconv_t converter, char*& in, size_t& inLeft, std::string& out) {
  char buffer[16384];
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (done != static_cast<size_t>(-1)) return 0;
    if (errno != E2BIG) return errno;
  }
  return 0;
}

// The length of the UTF-8 sequence whose first byte is `lead`.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

const char kEncodingNames[] = "utf-8, utf-16 (utf-16le, utf-16be), windows-1252, iso-8859-1";

const char* EncodingName(TextEncoding encoding) { return Info(encoding).name; }

std::optional<TextEncoding> EncodingNamed(const std::string& name) {
  std::string bare;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    bare += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const auto& [spelling, encoding] : kSpellings)
    if (bare == spelling) return encoding;
  return std::nullopt;
}

std::optional<std::pair<TextEncoding, size_t>> ByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::make_pair(TextEncoding::kUtf8, size_t{3});
  if (bytes.substr(0, 2) == "\xFF\xFE") return std::make_pair(TextEncoding::kUtf16Le, size_t{2});
  if (bytes.substr(0, 2) == "\xFE\xFF") return std::make_pair(TextEncoding::kUtf16Be, size_t{2});
  return std::nullopt;
}

TextDecoder::TextDecoder(TextEncoding encoding)
    : converter_(encoding == TextEncoding::kUtf8 ? nullptr : Open("UTF-8", Info(encoding).iconv)) {}

TextDecoder::~TextDecoder() {
  if (converter_ != nullptr) iconv_close(converter_);
}

bool TextDecoder::Decode(std::string_view bytes, std::string& out) {
  if (converter_ == nullptr) {
    out.append(bytes);
    return true;
  }
  std::string input = carried_;
  input.append(bytes);
  carried_.clear();
  char* in = input.data();
  size_t inLeft = input.size();
  const int stopped = ConvertInto(converter_, in, inLeft, out);
  if (stopped == 0) return true;
  if (stopped == EINVAL) {  // a character cut at the end: wait for the rest
    carried_.assign(in, inLeft);
    return true;
  }
  badByte_ = static_cast<unsigned char>(*in);
  return false;
}

TextEncoder::TextEncoder(TextEncoding encoding) : converter_(Open(Info(encoding).iconv, "UTF-8")) {}

TextEncoder::~TextEncoder() { iconv_close(converter_); }

bool TextEncoder::Encode(std::string_view text, std::string& out, std::string& unheld) {
  std::string input(text);
  char* in = input.data();
  size_t inLeft = input.size();
  const size_t before = out.size();
  if (ConvertInto(converter_, in, inLeft, out) == 0) return true;
  unheld.assign(in, std::min(inLeft, Utf8Length(static_cast<unsigned char>(*in))));
  out.resize(before);
  iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  return false;
}

}  // namespace cadastro
