/*
 * Loads the bytes into a fresh engine table and copies out either the refusal text or column 0 of
 * each visible row. The copying comes before ds_destroy, so the result outlives the table.
 */
#include "LoadedRegister.h"

#include "EngineLibrary.h"

namespace cadastro::test {

Loaded Load(const std::vector<uint8_t>& bytes) {
  const EngineApi& api = EngineLibrary::Load();
  ds_table* t = api.ds_create();
  Loaded out;
  const int rc = api.ds_load(t, bytes.data(), bytes.size());
  if (rc != DS_OK) {
    out.error = api.ds_error_text(t, rc);
  } else {
    for (size_t p = 0; p < api.ds_view_count(t); ++p) {
      ds_row row;
      ds_value v;
      api.ds_view_row(t, p, &row);
      api.ds_get_value(t, row, 0, &v);
      out.names.emplace_back(v.text, v.length);
    }
  }
  api.ds_destroy(t);
  return out;
}

}  // namespace cadastro::test
