// TextEncoding: the encodings the tool reads and writes CSV text in, and
// their conversion to and from UTF-8 (with iconv, as the C library has it).
// Windows-1252 is what Excel in Portuguese (and every Western European
// language) saves "CSV" in; UTF-16 with a byte-order mark is Excel's
// "Unicode text".
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cadastro {

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kWindows1252, kLatin1 };

// "UTF-8", "UTF-16LE", "Windows-1252", ...: the name the messages use.
const char* EncodingName(TextEncoding encoding);

// The encoding a user names ("utf-8", "UTF8", "cp1252", "latin1", ...; case
// ignored). "utf-16" is UTF-16LE, as Windows writes it, unless the file's
// byte-order mark says otherwise. Nothing for any other name.
std::optional<TextEncoding> EncodingNamed(const std::string& name);
// The names EncodingNamed knows, for a message.
extern const char kEncodingNames[];

// The byte-order mark `bytes` begins with, and its length; nothing when
// none.
std::optional<std::pair<TextEncoding, size_t>> ByteOrderMark(std::string_view bytes);

// Turns text in `encoding` into UTF-8, piece by piece: a character cut at the
// end of one piece is completed by the next. UTF-8 passes unchanged (its
// checks are the reader's).
class TextDecoder {
 public:
  // THROWS std::runtime_error when the C library cannot convert from it.
  explicit TextDecoder(TextEncoding encoding);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Appends the UTF-8 of `bytes` to `out`. Returns false at the first byte
  // that is no character of the encoding: `out` then ends before it, and
  // BadByte() is that byte.
  bool Decode(std::string_view bytes, std::string& out);
  // False when the text ended inside a character.
  bool Finish() const { return carried_.empty(); }
  unsigned char BadByte() const { return badByte_; }

 private:
  iconv_t converter_;  // null for UTF-8, which passes unchanged
  std::string carried_;  // the bytes of a character cut at a piece's end
  unsigned char badByte_ = 0;
};

// Turns UTF-8 text into `encoding`.
class TextEncoder {
 public:
  // THROWS std::runtime_error when the C library cannot convert to it.
  explicit TextEncoder(TextEncoding encoding);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  // Appends `text` (valid UTF-8) in the encoding to `out`. Returns false when
  // it holds a character the encoding cannot hold; `unheld` is then that
  // character (in UTF-8) and `out` is left as it was.
  bool Encode(std::string_view text, std::string& out, std::string& unheld);

 private:
  iconv_t converter_;
};

}  // namespace cadastro
