#include "RegisterCheck.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "dsengine.h"

namespace outside {
namespace {

RegisterFacts Load(const std::string& path, bool withText) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ds_table* t = ds_create();
  const int rc = ds_load(t, bytes.data(), bytes.size());
  if (rc != DS_OK) {
    const std::string message = ds_error_text(t, rc);
    ds_destroy(t);
    throw std::runtime_error(path + ": " + message);
  }
  RegisterFacts facts;
  facts.fileBytes = static_cast<double>(bytes.size());
  facts.rows = ds_row_count(t);
  facts.logEntries = ds_log_count(t);
  if (withText) {
    const int columns = ds_column_count(t);
    for (size_t r = 0; r < facts.rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        ds_value v{};
        if (ds_get_value(t, static_cast<ds_row>(r), c, &v) == DS_OK && !v.is_null) facts.textBytes += v.length;
      }
    }
  }
  ds_destroy(t);
  return facts;
}

}  // namespace

RegisterFacts ReadFacts(const std::string& path) { return Load(path, true); }

void CheckWritten(const std::string& path, const RegisterFacts& before) {
  const RegisterFacts after = Load(path, false);
  if (after.rows != before.rows + 1 || after.logEntries != before.logEntries + 1)
    throw std::runtime_error(path + ": the written file holds " + std::to_string(after.rows) + " rows and " +
                             std::to_string(after.logEntries) + " log entries, not one more of each than " +
                             std::to_string(before.rows) + " and " + std::to_string(before.logEntries));
}

}  // namespace outside
