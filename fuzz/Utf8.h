// UTF-8 decoding and encoding for the fuzz targets' reference checks, done by
// ICU's converters: independent of the engine's own code, so that a fault in
// the engine's is not shared by the reference it is checked against.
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
