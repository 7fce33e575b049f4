// Writes a deterministic client register of a given size as a data file the
// program reads (binary or plain XML, or XML in UTF-8).
//
//   make_clients CLIENTS FORM FILE [OPTION...]     FORM: binary | xml | xml-utf8
//
//   --accented       every text filled to the column's width with accented words
//   --changes N      N modifications a client (N may be a fraction: 0.03 is the default)
//   --crlf-indent    the XML laid out as an editor might leave it: CRLF line ends and
//                    every element indented by its depth
//
// CLIENTS may end in k or m (10k, 1m). The same arguments give the same bytes.
// A line on standard output says what was written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RegisterBuilder.h"
#include "dsengine.h"

namespace {

bool ParseCount(const std::string& text, size_t& out) {
  if (text.empty()) return false;
  size_t scale = 1;
  std::string digits = text;
  const char last = digits.back();
  if (last == 'k' || last == 'K') scale = 1000;
  if (last == 'm' || last == 'M') scale = 1000000;
  if (scale != 1) digits.pop_back();
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::strtoull(digits.c_str(), nullptr, 10) * scale;
  return out > 0 && out < 0xFFFFFFF0u / 2;
}

bool ParseForm(const std::string& text, int& form) {
  if (text == "binary") form = DS_FORM_BINARY;
  else if (text == "xml") form = DS_FORM_XML;
  else if (text == "xml-utf8") form = DS_FORM_XML_UTF8;
  else return false;
  return true;
}

// The XML rendering with every line end made CRLF and each element's line
// indented two blanks a level. The program writes one element a line.
std::string CrlfIndented(const unsigned char* bytes, size_t length) {
  std::string out;
  out.reserve(length + length / 4);
  int depth = 0;
  size_t start = 0;
  while (start < length) {
    const void* found = std::memchr(bytes + start, '\n', length - start);
    const size_t end = found ? static_cast<const unsigned char*>(found) - bytes : length;
    const std::string line(reinterpret_cast<const char*>(bytes) + start, end - start);
    const bool closing = line.compare(0, 2, "</") == 0;
    const bool opening = !closing && line.compare(0, 2, "<?") != 0 && line.size() > 1 &&
                         line.compare(line.size() - 2, 2, "/>") != 0 && line.find("</") == std::string::npos;
    if (closing && depth > 0) --depth;
    out.append(static_cast<size_t>(2 * depth), ' ');
    out += line;
    out += "\r\n";
    if (opening) ++depth;
    start = end + 1;
  }
  return out;
}

bool WriteFile(const char* path, const unsigned char* bytes, size_t length) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes, 1, length, f) == length;
  return std::fclose(f) == 0 && written;
}

bool ParseOptions(int argc, char** argv, datagen::RegisterShape& shape, bool& crlfIndent) {
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--accented") {
      shape.longAccentedTexts = true;
    } else if (option == "--crlf-indent") {
      crlfIndent = true;
    } else if (option == "--changes" && i + 1 < argc) {
      char* end = nullptr;
      const double perClient = std::strtod(argv[++i], &end);
      if (*end != '\0' || perClient < 0 || perClient > 100) return false;
      shape.modifiedPerMille = static_cast<unsigned>(perClient * 1000 + 0.5);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  datagen::RegisterShape shape;
  int form = DS_FORM_BINARY;
  bool crlfIndent = false;
  if (argc < 4 || !ParseCount(argv[1], shape.clients) || !ParseForm(argv[2], form) ||
      !ParseOptions(argc, argv, shape, crlfIndent) || (crlfIndent && form == DS_FORM_BINARY)) {
    std::fprintf(stderr,
                 "usage: make_clients CLIENTS binary|xml|xml-utf8 FILE [--accented] [--changes N] "
                 "[--crlf-indent]\n");
    return 2;
  }

  datagen::RegisterCounts counts;
  std::string error;
  ds_table* t = datagen::BuildRegister(shape, counts, error);
  if (!t) {
    std::fprintf(stderr, "make_clients: %s\n", error.c_str());
    return 1;
  }
  unsigned char* bytes = nullptr;
  size_t length = 0;
  int rc = ds_set_stream_form(t, form);
  if (rc == DS_OK) rc = ds_render(t, &bytes, &length);
  if (rc != DS_OK) {
    std::fprintf(stderr, "make_clients: render: %s\n", ds_error_text(t, rc));
    ds_destroy(t);
    return 1;
  }
  std::string laidOut;
  if (crlfIndent) {
    laidOut = CrlfIndented(bytes, length);
    ds_free(t, bytes);
    bytes = nullptr;
    length = laidOut.size();
  }
  const bool ok = crlfIndent ? WriteFile(argv[3], reinterpret_cast<const unsigned char*>(laidOut.data()), length)
                             : WriteFile(argv[3], bytes, length);
  if (!ok) std::fprintf(stderr, "make_clients: cannot write %s: %s\n", argv[3], std::strerror(errno));
  else
    std::printf("%s: %zu visible clients, %zu stored rows, %zu log entries (%zu inserted, %zu modified, "
                "%zu deleted), %zu bytes\n",
                argv[3], ds_view_count(t), ds_row_count(t), ds_log_count(t), counts.inserted,
                counts.modified, counts.deleted, length);
  ds_free(t, bytes);
  ds_destroy(t);
  return ok ? 0 : 1;
}
