// Writes a deterministic client register of a given size as a data file the
// program reads (binary or plain XML, or XML in UTF-8).
//
//   make_clients CLIENTS FORM FILE     FORM: binary | xml | xml-utf8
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

bool WriteFile(const char* path, const unsigned char* bytes, size_t length) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes, 1, length, f) == length;
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  datagen::RegisterShape shape;
  int form = DS_FORM_BINARY;
  if (argc != 4 || !ParseCount(argv[1], shape.clients) || !ParseForm(argv[2], form)) {
    std::fprintf(stderr, "usage: make_clients CLIENTS binary|xml|xml-utf8 FILE\n");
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
  const bool ok = WriteFile(argv[3], bytes, length);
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
