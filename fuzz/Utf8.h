// A plain UTF-8 decoder and encoder for the fuzz targets' reference checks,
// written apart from the engine's own so that the two can be compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// The code points of `text`, or nothing when it is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF are not).
std::optional<std::u32string> DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

// `text` with control characters and non-ASCII bytes escaped, for messages.
std::string Printable(std::string_view text);

}  // namespace fuzz
