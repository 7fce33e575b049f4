#include "Utf8.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT32_MAX / 2)) return std::nullopt;
  // UTF-8 to UTF-16, strictly: ICU refuses overlong forms, surrogates and
  // values past U+10FFFF as ill-formed. Then UTF-16 to UTF-32.
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string utf16(static_cast<size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(utf16.data(), units, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;

  std::u32string out(utf16.size(), U'\0');
  int32_t points = 0;
  status = U_ZERO_ERROR;
  u_strToUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), &points, utf16.data(),
               units, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(points));
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  // UTF-32 to UTF-16 to UTF-8; a value that is no Unicode scalar value
  // cannot be encoded, which a reference check must never ask for.
  UErrorCode status = U_ZERO_ERROR;
  std::u16string utf16(text.size() * 2, u'\0');
  int32_t units = 0;
  u_strFromUTF32(utf16.data(), static_cast<int32_t>(utf16.size()), &units,
                 reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) std::abort();
  std::string out(static_cast<size_t>(units) * 3, '\0');
  int32_t bytes = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, utf16.data(), units, &status);
  if (U_FAILURE(status)) std::abort();
  out.resize(static_cast<size_t>(bytes));
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace fuzz
