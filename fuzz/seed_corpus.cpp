// Writes the seed corpora of the fuzz targets into <folder>/<target>/: small
// valid packets in every form, filter inputs, and operation sequences. The
// seeds are kept in the repository; run this again when the packet layout
// changes:  fuzz_seed_corpus fuzz/corpus
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dsengine.h"

namespace {

using Row = std::vector<const char*>;  // null: a null value

// Ends the program with status 1 at the first call the engine refuses, so no later seed is made
// from a half-built table. Files already written stay.
void Check(ds_table* t, int rc, const char* what) {
  if (rc != DS_OK) {
    std::fprintf(stderr, "%s: %s\n", what, ds_error_text(t, rc));
    std::exit(1);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // The order matters: the close is reached only after a complete write, and its result counts
  // because buffered bytes may fail to reach the disk only then. An empty text passes, since zero
  // bytes asked for equal zero written.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

std::string Render(ds_table* t, int form) {
  Check(t, ds_set_stream_form(t, form), "form");
  unsigned char* bytes = nullptr;
  size_t length = 0;
  Check(t, ds_render(t, &bytes, &length), "render");
  // The bytes must be copied before ds_free gives the engine its buffer back.
  std::string out(reinterpret_cast<char*>(bytes), length);
  ds_free(t, bytes);
  return out;
}

// Owns its engine table and destroys it at the end of the scope. A copy would hold the same
// pointer and destroy it a second time, so use it only as a local object.
struct Table {
  ds_table* t = ds_create();
  explicit Table(const std::vector<std::pair<const char*, int>>& columns) {
    for (const auto& c : columns) Check(t, ds_define_column(t, c.first, DS_TYPE_STRING, c.second, DS_ATTR_UNNAMED), "column");
  }
  ~Table() { ds_destroy(t); }
  ds_row Insert(const Row& row) {
    std::vector<ds_value> v;
    // A null pointer becomes a null value with flag 1, while "" stays a real text of length 0 with
    // flag 0. The length stops at the first NUL, so a seed text cannot contain one.
    for (const char* s : row) v.push_back({s, s ? std::string(s).size() : 0, s ? 0 : 1});
    ds_row r;
    Check(t, ds_insert(t, v.data(), static_cast<int>(v.size()), &r), "insert");
    return r;
  }
  // Returns the number of the row holding the new values. A further change of the same record must
  // name that row, as the awkward table does with a2.
  ds_row Modify(ds_row row, const Row& values) {
    std::vector<ds_value> v;
    for (const char* s : values) v.push_back({s, s ? std::string(s).size() : 0, s ? 0 : 1});
    ds_row r;
    Check(t, ds_modify(t, row, v.data(), static_cast<int>(v.size()), &r), "modify");
    return r;
  }
};

const std::vector<std::pair<const char*, int>> kClient = {{"Nome", 20}, {"Emdereco", 20}, {"Cidade", 20}};

// The packets every seed set starts from.
std::vector<std::pair<std::string, std::string>> Packets(int form) {
  std::vector<std::pair<std::string, std::string>> out;
  {
    Table sample(kClient);
    sample.Insert({"Ana Souza", "Rua das Flores 12", "Recife"});
    ds_row b = sample.Insert({"Bia Lima", "Av. Brasil 400", "Santos"});
    sample.Insert({"Caio Prado", "Rua Augusta 9", "Campinas"});
    ds_row d = sample.Insert({"Davi Reis", "Rua Direita 1", "Olinda"});
    Check(sample.t, ds_delete(sample.t, d), "delete");
    sample.Insert({"Eva Mota", "Praca da Se 3", "Salvador"});
    // Bia is changed after Eva is inserted, so the packet has a replaced row and a deleted row
    // among the plain ones, and its log has all three kinds of change.
    sample.Modify(b, {"Bia Lima Neto", "Av. Brasil 400", "Santos"});
    out.push_back({"sample", Render(sample.t, form)});
  }
  {
    Table empty(kClient);
    out.push_back({"empty", Render(empty.t, form)});
  }
  {
    // Width counts characters, not bytes: the emoji takes four bytes of UTF-8 yet fits the column
    // of width 1.
    Table awkward({{"Nome", 8}, {"X", 1}});
    ds_row a = awkward.Insert({"Jo\xC3\xA3o", "\xF0\x9F\x98\x80"});
    awkward.Insert({"<&'\">", nullptr});
    // XML turns a raw tab or line break inside an attribute into a space, and XML 1.0 has no way
    // at all to write the character 1, so these values need special care in a text packet.
    awkward.Insert({"a\tb\nc\r", "\x01"});
    awkward.Insert({"\xEF\xBF\xBE]]>", ""});
    ds_row e = awkward.Insert({nullptr, nullptr});
    ds_row a2 = awkward.Modify(a, {"JO\xC3\x83O", "x"});
    awkward.Modify(a2, {"joao", nullptr});
    Check(awkward.t, ds_delete(awkward.t, e), "delete");
    out.push_back({"awkward", Render(awkward.t, form)});
  }
  return out;
}

// A parameter can only come from a packet, so this one is written by hand.
const char* const kParamsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<table version=\"1\">\n"
    "<columns><column name=\"Nome\" type=\"string\" width=\"20\" attributes=\"unnamed\"/>"
    "<column name-hex=\"43696461\" type=\"string\" width=\"4\" attributes=\"readonly hidden\"/></columns>\n"
    "<params><param name=\"DISABLE_EDITS\" boolean=\"true\"/><param name=\"NOTE\" value=\"x&#233;\"/></params>\n"
    "<rows><row c0=\"Ana\" c1-hex=\"01\"/><row status=\"9\" c0=\"Bia\"/><row status=\"3\" c1=\"z\"/></rows>\n"
    "<log><insert row=\"1\"/><modify row=\"2\" replaced=\"1\"/></log>\n"
    "</table>\n";

// A linear congruential generator with a fixed seed, so a rerun writes the same bytes. Bits 16 to
// 23 are taken because the lowest bits repeat quickly: bit 0 merely alternates, while bit 16
// repeats after 131072 steps, far beyond the longest seed made here.
std::string Lcg(unsigned seed, size_t size) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  // The result of mkdir is not looked at, so folders left from an earlier run are fine. The root
  // itself is not created; if it is missing, the first WriteFile stops the program.
  for (const char* target : {"fuzz_binary_packet", "fuzz_xml_packet", "fuzz_filter", "fuzz_table_ops",
                             "fuzz_register_merge"})
    mkdir((root + "/" + target).c_str(), 0777);

  for (const auto& [name, bytes] : Packets(DS_FORM_BINARY)) WriteFile(root + "/fuzz_binary_packet/" + name, bytes);
  for (const auto& [name, bytes] : Packets(DS_FORM_XML)) WriteFile(root + "/fuzz_xml_packet/" + name, bytes);
  // These share a folder with the other XML packets, and the suffix keeps them from overwriting
  // files of the same name.
  for (const auto& [name, bytes] : Packets(DS_FORM_XML_UTF8))
    WriteFile(root + "/fuzz_xml_packet/" + name + "-utf8", bytes);
  WriteFile(root + "/fuzz_xml_packet/params", kParamsXml);
  {
    // Loading the handwritten packet proves that the engine accepts it, and rendering it gives the
    // binary target the same parameters.
    ds_table* t = ds_create();
    Check(t, ds_load(t, kParamsXml, std::string(kParamsXml).size()), "params packet");
    WriteFile(root + "/fuzz_binary_packet/params", Render(t, DS_FORM_BINARY));
    ds_destroy(t);
  }

  // Options byte, filter text, NUL-separated extra names.
  const std::vector<std::pair<const char*, std::string>> filters = {
      {"prefix", std::string("\x01Nome like'jo%'")},
      {"quote", std::string("\x01nome LIKE 'o''n%'")},
      {"exact", std::string("\x00Cidade like'Porto'", 19)},
      {"general", std::string("\x01Nome like'_%a%'")},
      {"any", std::string("\x03 Nome like '%' ")},
      {"accent", std::string("\x01Nome like'\xC3\xA9%'\0\xC3\x89mile\0emile", 25)},
      {"bad", std::string("\x01Nome like'abc")},
  };
  for (const auto& [name, bytes] : filters) WriteFile(root + "/fuzz_filter/" + name, bytes);

  // Sizes double from 64 to 2048 bytes. The session seeds below start at 11, so the two sets share
  // no generator seed.
  for (unsigned i = 0; i < 6; ++i) WriteFile(root + "/fuzz_table_ops/ops" + std::to_string(i), Lcg(i + 1, 64u << i));
  for (unsigned i = 0; i < 4; ++i)
    WriteFile(root + "/fuzz_register_merge/sessions" + std::to_string(i), Lcg(i + 11, 128u << i));
  return 0;
}
