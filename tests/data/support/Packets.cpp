/*
 * Turns rows and edits into packet bytes through the engine's table calls, and packet bytes back
 * into text. A PacketBuilder holds one table for its whole life: its columns are defined first,
 * changes are posted in call order, and Render then copies the result out. The ready-made packets
 * are short runs of that sequence. Statuses the engine returns pass through Check, which throws
 * with the engine's own error text, so a refused step ends the helper instead of giving a partial
 * packet.
 */
#include "Packets.h"

#include <stdexcept>

namespace cadastro::test {
namespace {

// The values point into the strings of `row`, so `row` must outlive the engine call that takes
// them. A missing cell becomes null with no text and length 0, while an empty string stays a
// non-null value of length 0.
std::vector<ds_value> Values(const Row& row) {
  std::vector<ds_value> out(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    out[i].is_null = row[i] ? 0 : 1;
    out[i].text = row[i] ? row[i]->data() : nullptr;
    out[i].length = row[i] ? row[i]->size() : 0;
  }
  return out;
}

void Check(const EngineApi& api, ds_table* t, int status, const char* what) {
  if (status != DS_OK)
    throw std::runtime_error(std::string(what) + ": " + api.ds_error_text(t, status));
}

// The flags are tested one by one in a fixed order, so a row both inserted and replaced gives "IR"
// whichever was set first.
std::string StatusLetters(unsigned status) {
  std::string s;
  if (status & DS_ROW_INSERTED) s += 'I';
  if (status & DS_ROW_MODIFIED) s += 'M';
  if (status & DS_ROW_DELETED) s += 'D';
  if (status & DS_ROW_REPLACED) s += 'R';
  return s.empty() ? "-" : s;
}

}  // namespace

std::vector<TestColumn> ClientColumns() {
  return {{"Nome", 20}, {"Emdereco", 20}, {"Cidade", 20}};
}

PacketBuilder::PacketBuilder(const std::vector<TestColumn>& columns)
    : api_(EngineLibrary::Load()), table_(api_.ds_create()) {
  for (const TestColumn& c : columns)
    Check(api_, table_, api_.ds_define_column(table_, c.name.c_str(), DS_TYPE_STRING, c.width, DS_ATTR_UNNAMED),
          "define column");
}

PacketBuilder::~PacketBuilder() { api_.ds_destroy(table_); }

ds_row PacketBuilder::Insert(const Row& values) {
  std::vector<ds_value> v = Values(values);
  ds_row row = 0;
  Check(api_, table_, api_.ds_insert(table_, v.data(), static_cast<int>(v.size()), &row), "insert");
  return row;
}

// Returns the number of the row that stores the new values, not `row` itself: in SamplePacket,
// modifying row 1 gives row 5.
ds_row PacketBuilder::Modify(ds_row row, const Row& values) {
  std::vector<ds_value> v = Values(values);
  ds_row out = 0;
  Check(api_, table_, api_.ds_modify(table_, row, v.data(), static_cast<int>(v.size()), &out), "modify");
  return out;
}

void PacketBuilder::Delete(ds_row row) { Check(api_, table_, api_.ds_delete(table_, row), "delete"); }

std::vector<uint8_t> PacketBuilder::Render(int form) { return RenderTable(table_, form); }

// The form has to be set before ds_render, which takes none. The engine allocates the buffer, so
// its bytes are copied before ds_free hands it back to the same table.
std::vector<uint8_t> RenderTable(ds_table* t, int form) {
  const EngineApi& api = EngineLibrary::Load();
  Check(api, t, api.ds_set_stream_form(t, form), "stream form");
  unsigned char* bytes = nullptr;
  size_t length = 0;
  Check(api, t, api.ds_render(t, &bytes, &length), "render");
  std::vector<uint8_t> out(bytes, bytes + length);
  api.ds_free(t, bytes);
  return out;
}

// The order of the calls fixes the row numbers: Davi's deleted row 3 keeps its place, so Eva
// becomes row 4 and Bia's new address row 5. The log reads +0 +1 +2 +3 -3 +4 ~5<1.
std::vector<uint8_t> SamplePacket(int form) {
  PacketBuilder b;
  b.Insert({"Ana Souza", "Rua das Flores 12", "Recife"});
  ds_row bia = b.Insert({"Bia Lima", "Av. Brasil 400", "Santos"});
  b.Insert({"Caio Prado", "Rua Augusta 9", "Campinas"});
  ds_row davi = b.Insert({"Davi Reis", "Rua Direita 1", "Olinda"});
  b.Delete(davi);
  b.Insert({"Eva Mota", "Praca da Se 3", "Salvador"});
  b.Modify(bia, {"Bia Lima", "Av. Paulista 1000", "Sao Paulo"});
  return b.Render(form);
}

std::vector<uint8_t> PacketOf(const std::vector<Row>& rows, int form) {
  PacketBuilder b;
  for (const Row& row : rows) b.Insert(row);
  return b.Render(form);
}

std::vector<uint8_t> NamesPacket(const std::string& names, int form) {
  std::vector<Row> rows;
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    // An empty word is skipped, so doubled, leading or trailing blanks add no row; an empty
    // `names` gives a packet with columns only.
    if (end > start) {
      std::string n = names.substr(start, end - start);
      rows.push_back({n, "Rua " + n, "Cidade " + n});
    }
    start = end + 1;
  }
  return PacketOf(rows, form);
}

std::vector<uint8_t> NumberedPacket(int count) {
  PacketBuilder b;
  for (int i = 1; i <= count; ++i) {
    // Padding to two digits makes text order match number order up to 99; "Name100" would sort
    // before "Name11".
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    b.Insert({"Name" + n, "Street " + n, "City " + n});
  }
  return b.Render();
}

std::string DescribePacket(const std::vector<uint8_t>& packet) {
  const EngineApi& api = EngineLibrary::Load();
  ds_table* t = api.ds_create();
  std::string out;
  try {
    Check(api, t, api.ds_load(t, packet.data(), packet.size()), "load");
    const int columns = api.ds_column_count(t);
    // Goes over stored rows, so deleted and replaced ones are listed too, under the numbers the
    // log uses.
    for (size_t r = 0; r < api.ds_row_count(t); ++r) {
      unsigned status = 0;
      Check(api, t, api.ds_row_status(t, static_cast<ds_row>(r), &status), "status");
      out += std::to_string(r) + " " + StatusLetters(status) + " ";
      for (int c = 0; c < columns; ++c) {
        ds_value v{};
        Check(api, t, api.ds_get_value(t, static_cast<ds_row>(r), c, &v), "value");
        if (c) out += '|';
        // The text is taken by its length, not up to a terminator. An empty string shows as
        // nothing between the bars, which keeps it apart from a null.
        out += v.is_null ? std::string("~") : std::string(v.text, v.length);
      }
      out += '\n';
    }
    out += "log:";
    for (size_t i = 0; i < api.ds_log_count(t); ++i) {
      ds_log_entry e{};
      Check(api, t, api.ds_get_log(t, i, &e), "log");
      const char kind = e.kind == DS_LOG_INSERT ? '+' : e.kind == DS_LOG_MODIFY ? '~' : '-';
      out += ' ';
      // A char plus a std::string concatenates, so '+' and row 4 give "+4". A modification also
      // names the row it replaced, as in "~5<1".
      out += kind + std::to_string(e.row);
      if (e.kind == DS_LOG_MODIFY) out += "<" + std::to_string(e.replaced);
    }
    out += '\n';
  } catch (...) {
    // The table is a plain pointer, so it is destroyed here before the exception goes on.
    api.ds_destroy(t);
    throw;
  }
  api.ds_destroy(t);
  return out;
}

std::vector<uint8_t> WithParam(const std::vector<uint8_t>& packet, const std::string& name) {
  // Only the XML form is readable enough to edit: render it, add the
  // parameter to the (empty) parameter list, and hand it back.
  const EngineApi& api = EngineLibrary::Load();
  ds_table* t = api.ds_create();
  Check(api, t, api.ds_load(t, packet.data(), packet.size()), "load");
  Check(api, t, api.ds_set_stream_form(t, DS_FORM_XML), "stream form");
  unsigned char* bytes = nullptr;
  size_t length = 0;
  Check(api, t, api.ds_render(t, &bytes, &length), "render");
  std::string xml(reinterpret_cast<char*>(bytes), length);
  api.ds_free(t, bytes);
  api.ds_destroy(t);
  const std::string empty = "<params/>";
  size_t at = xml.find(empty);
  // A packet whose parameter list is not empty is refused here, so parameters cannot be added one
  // after another. `name` goes in unescaped and must be valid inside an XML attribute. The result
  // is in XML form, whatever form `packet` had.
  if (at == std::string::npos) throw std::runtime_error("no empty parameter list in the XML form");
  xml.replace(at, empty.size(),
              "<params>\n<param name=\"" + name + "\" value=\"TRUE\" boolean=\"true\"/>\n</params>");
  return ToBytes(xml);
}

std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> ToBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace cadastro::test
