/*
 * Wraps the engine's C calls around one table handle, which the object creates and, unless tables
 * are left to the process's end, destroys. Most calls return a status that Check turns into an
 * exception, while a few lookups answer a failed status with an empty optional or -1. Texts cross
 * the interface as pointer and length: those going in are borrowed from the caller's strings, and
 * those coming out are copied into new ones. A rendering either fills an engine buffer held by a
 * Rendering or goes in pieces through a callback.
 */
#include "EngineTable.h"

#include <exception>

#include "Exceptions.h"

namespace cadastro {
namespace {

// The result points into the strings of `values`, so it may be used only while they live
// unchanged. An empty string stays apart from null: both have length 0, but only a missing value
// gets is_null 1.
std::vector<ds_value> ToValues(const std::vector<std::optional<std::string>>& values) {
  std::vector<ds_value> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i]) {
      out[i].text = values[i]->data();
      out[i].length = values[i]->size();
      out[i].is_null = 0;
    } else {
      out[i].text = nullptr;
      out[i].length = 0;
      out[i].is_null = 1;
    }
  }
  return out;
}

}  // namespace

void RenderTableTo(const EngineApi& api, ds_table* table, int form,
                   const std::function<void(const uint8_t*, size_t)>& take) {
  const auto check = [&](int status) {
    if (status != DS_OK) throw EDBClient(std::string(api.ds_error_text(table, status)), status);
  };
  // The form is a setting of the table, so it must be in place before ds_render_to, which takes
  // none.
  check(api.ds_set_stream_form(table, form));
  // No exception may cross the engine's C interface: the receiver's is kept
  // here, stops the rendering and is thrown once the engine has returned.
  struct Receiver {
    const std::function<void(const uint8_t*, size_t)>& take;
    std::exception_ptr error;
  } receiver{take, nullptr};
  // The lambda captures nothing, as a plain C callback requires; the receiver comes back through
  // `context`. Its nonzero return is what stops the engine.
  const ds_sink sink = [](void* context, const unsigned char* bytes, size_t length) -> int {
    auto* r = static_cast<Receiver*>(context);
    try {
      r->take(bytes, length);
      return 0;
    } catch (...) {
      r->error = std::current_exception();
      return 1;
    }
  };
  const int status = api.ds_render_to(table, sink, &receiver);
  // This comes before the status check, so that the caller gets the receiver's own exception and
  // not an EDBClient for the stopped rendering.
  if (receiver.error) std::rethrow_exception(receiver.error);
  check(status);
}

EngineTable::EngineTable(const EngineApi& api) : api_(api), table_(api.ds_create()) {
  // Throwing here means the destructor never runs, so ds_destroy is not handed the null table.
  if (!table_) throw EDBClient("Out of memory creating a table", DS_ENOMEM);
}

EngineTable::~EngineTable() {
  if (!EngineLibrary::TablesLeftToProcessEnd()) api_.ds_destroy(table_);
}

void EngineTable::Check(int status) const {
  if (status == DS_OK) return;
  throw EDBClient(std::string(api_.ds_error_text(table_, status)), status);
}

void EngineTable::Load(const std::vector<uint8_t>& packet) {
  Check(api_.ds_load(table_, packet.data(), packet.size()));
}

void EngineTable::Load(const uint8_t* bytes, size_t size) { Check(api_.ds_load(table_, bytes, size)); }

void EngineTable::LoadMapped(const uint8_t* bytes, size_t size) {
  Check(api_.ds_load_mapped(table_, bytes, size));
}

void EngineTable::CheckStart(const uint8_t* bytes, size_t length) {
  Check(api_.ds_check_start(table_, bytes, length));
}

void EngineTable::DefineColumn(const std::string& name, int width, unsigned attributes) {
  Check(api_.ds_define_column(table_, name.c_str(), DS_TYPE_STRING, width, attributes));
}

EngineTable::Rendering EngineTable::RenderBuffer(int form) {
  Check(api_.ds_set_stream_form(table_, form));
  unsigned char* bytes = nullptr;
  size_t length = 0;
  Check(api_.ds_render(table_, &bytes, &length));
  return Rendering(api_, table_, bytes, length);
}

std::vector<uint8_t> EngineTable::Render(int form) {
  // The bytes are copied into the vector before `rendered` is destroyed and gives the engine's
  // buffer back.
  const Rendering rendered = RenderBuffer(form);
  return std::vector<uint8_t>(rendered.Data(), rendered.Data() + rendered.Size());
}

ds_column EngineTable::Column(int index) const {
  ds_column column{};
  Check(api_.ds_get_column(table_, index, &column));
  return column;
}

std::optional<std::string> EngineTable::Param(const char* name) const {
  const char* value = nullptr;
  size_t length = 0;
  // Any status but DS_OK reads as an absent parameter and does not throw; a value of length 0
  // still comes back as an empty string.
  if (api_.ds_get_param(table_, name, &value, &length) != DS_OK) return std::nullopt;
  return std::string(value, length);
}

void EngineTable::SetParam(const char* name, const std::string& value) {
  Check(api_.ds_set_param(table_, name, value.data(), value.size()));
}

int EngineTable::FindColumn(const std::string& name) const {
  int index = -1;
  return api_.ds_find_column(table_, name.c_str(), &index) == DS_OK ? index : -1;
}

ds_row EngineTable::ViewRow(size_t position) const {
  ds_row row = 0;
  Check(api_.ds_view_row(table_, position, &row));
  return row;
}

std::optional<size_t> EngineTable::ViewFind(ds_row row) const {
  size_t position = 0;
  // Callers may test the result for presence alone: a row at position 0 is an engaged optional and
  // so counts as found.
  if (api_.ds_view_find(table_, row, &position) != DS_OK) return std::nullopt;
  return position;
}

std::optional<std::string> EngineTable::Value(ds_row row, int column) const {
  ds_value value{};
  Check(api_.ds_get_value(table_, row, column, &value));
  // Only is_null tells a null from an empty text, and it is tested before a string is built from
  // the pointer.
  if (value.is_null) return std::nullopt;
  return std::string(value.text, value.length);
}

ds_row EngineTable::Insert(const std::vector<std::optional<std::string>>& values) {
  std::vector<ds_value> in = ToValues(values);
  ds_row row = 0;
  Check(api_.ds_insert(table_, in.data(), static_cast<int>(in.size()), &row));
  return row;
}

// The new values become a row of their own, whose number is returned; `row` stays stored as the
// replaced version.
ds_row EngineTable::Modify(ds_row row, const std::vector<std::optional<std::string>>& values) {
  std::vector<ds_value> in = ToValues(values);
  ds_row newRow = 0;
  Check(api_.ds_modify(table_, row, in.data(), static_cast<int>(in.size()), &newRow));
  return newRow;
}

void EngineTable::Delete(ds_row row) { Check(api_.ds_delete(table_, row)); }

void EngineTable::BlankRow(ds_row row) { Check(api_.ds_blank_row(table_, row)); }

unsigned EngineTable::RowStatus(ds_row row) const {
  unsigned status = 0;
  Check(api_.ds_row_status(table_, row, &status));
  return status;
}

ds_log_entry EngineTable::LogEntry(size_t index) const {
  ds_log_entry entry{};
  Check(api_.ds_get_log(table_, index, &entry));
  return entry;
}

void EngineTable::SetFilter(const std::string& expression, unsigned options) {
  Check(api_.ds_set_filter(table_, expression.c_str(), options));
}

void EngineTable::SetOrder(const std::string& fieldNames) {
  Check(api_.ds_set_order(table_, fieldNames.c_str()));
}

}  // namespace cadastro
