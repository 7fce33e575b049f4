// The C interface of the engine. Each function checks its arguments and
// calls into ds::Table; whatever may throw runs through Guarded (CallGuard.h),
// so that nothing thrown inside ever crosses the library boundary.
#include "dsengine.h"

#include <string>

#include "CallGuard.h"
#include "FilterExpression.h"
#include "Handle.h"

namespace {

using ds::Guarded;

int NoTable() { return DS_EARG; }

const char* GenericText(int code) {
  switch (code) {
    case DS_OK: return "No error";
    case DS_ENOMEM: return "Out of memory";
    case DS_EBADPACKET: return "The data packet is not valid";
    case DS_EBADFILTER: return "The filter expression cannot be read";
    case DS_ENOFIELD: return "Field not found";
    case DS_EARG: return "Invalid argument";
    case DS_EROW: return "The row does not exist or cannot be changed";
    case DS_EINTERNAL: return "Internal error in the table engine";
    case DS_ESTOPPED: return "The rendering was stopped";
    default: return "Unknown error code";
  }
}

}  // namespace

extern "C" {

ds_table* ds_create(void) {
  try {
    return new ds_table;
  } catch (...) {
    return nullptr;
  }
}

void ds_destroy(ds_table* t) { delete t; }

const char* ds_error_text(const ds_table* t, int code) {
  if (t && code != DS_OK && code == t->impl.last_code() && !t->impl.last_message().empty())
    return t->impl.last_message().c_str();
  return GenericText(code);
}

int ds_changed(const ds_table* t) { return t && t->impl.changed() ? 1 : 0; }

int ds_define_column(ds_table* t, const char* name, int type, int width, unsigned attributes) {
  if (!t) return NoTable();
  return Guarded(t, "defining a column", [&]() -> int { return t->impl.define_column(name, type, width, attributes); });
}

int ds_column_count(const ds_table* t) { return t ? t->impl.data().column_count() : 0; }

int ds_get_column(const ds_table* t, int index, ds_column* out) {
  if (!t) return NoTable();
  if (!out) return t->impl.fail(DS_EARG, "No place given for the column description");
  if (index < 0 || index >= t->impl.data().column_count())
    return t->impl.fail(DS_EARG, "Column index " + std::to_string(index) + " is out of range");
  const ds::Column& c = t->impl.data().columns[static_cast<size_t>(index)];
  out->name = c.name.c_str();
  out->type = c.type;
  out->width = c.width;
  out->attributes = c.attributes;
  return DS_OK;
}

int ds_find_column(const ds_table* t, const char* name, int* index) {
  if (!t) return NoTable();
  if (!name || !index) return t->impl.fail(DS_EARG, "No column name or no place for its index given");
  return Guarded(t, "looking a column up", [&]() -> int {
    const int found = ds::FindColumn(t->impl.data().columns, name);
    if (found < 0) return t->impl.fail(DS_ENOFIELD, std::string("Field '") + name + "' not found");
    *index = found;
    return DS_OK;
  });
}

int ds_param_flag(const ds_table* t, const char* name) {
  if (!t || !name) return 0;
  for (const ds::Param& p : t->impl.data().params)
    if (p.name == name) return p.is_true_boolean ? 1 : 0;
  return 0;
}

size_t ds_row_count(const ds_table* t) { return t ? t->impl.data().row_count() : 0; }

int ds_row_status(const ds_table* t, ds_row row, unsigned* status) {
  if (!t) return NoTable();
  if (!status) return t->impl.fail(DS_EARG, "No place given for the row status");
  if (row >= t->impl.data().row_count())
    return t->impl.fail(DS_EROW, "Row " + std::to_string(row) + " does not exist");
  *status = t->impl.data().status(row);
  return DS_OK;
}

int ds_get_value(const ds_table* t, ds_row row, int column, ds_value* out) {
  if (!t) return NoTable();
  if (!out) return t->impl.fail(DS_EARG, "No place given for the value");
  const ds::TableData& d = t->impl.data();
  if (row >= d.row_count()) return t->impl.fail(DS_EROW, "Row " + std::to_string(row) + " does not exist");
  if (column < 0 || column >= d.column_count())
    return t->impl.fail(DS_EARG, "Column index " + std::to_string(column) + " is out of range");
  if (d.is_null(row, column)) {
    out->text = "";
    out->length = 0;
    out->is_null = 1;
  } else {
    const std::string_view v = d.text(row, column);
    out->text = v.data();
    out->length = v.size();
    out->is_null = 0;
  }
  return DS_OK;
}

size_t ds_view_count(const ds_table* t) { return t ? t->impl.view_count() : 0; }

int ds_view_row(const ds_table* t, size_t position, ds_row* out) {
  if (!t) return NoTable();
  if (!out) return t->impl.fail(DS_EARG, "No place given for the row");
  if (position >= t->impl.view_count())
    return t->impl.fail(DS_EARG, "View position " + std::to_string(position) + " is out of range (the view holds " +
                                     std::to_string(t->impl.view_count()) + " rows)");
  *out = t->impl.view_row(position);
  return DS_OK;
}

int ds_view_find(const ds_table* t, ds_row row, size_t* position) {
  if (!t) return NoTable();
  if (!position) return t->impl.fail(DS_EARG, "No place given for the position");
  return Guarded(t, "finding a row in the view", [&]() -> int {
    size_t p = 0;
    const int rc = t->impl.view_find(row, p);
    if (rc == DS_OK) *position = p;
    return rc;
  });
}

int ds_insert(ds_table* t, const ds_value* values, int count, ds_row* new_row) {
  if (!t) return NoTable();
  if (!new_row) return t->impl.fail(DS_EARG, "No place given for the new row's id");
  return Guarded(t, "inserting a row", [&]() -> int {
    ds_row r = 0;
    const int rc = t->impl.insert(values, count, r);
    if (rc == DS_OK) *new_row = r;
    return rc;
  });
}

int ds_modify(ds_table* t, ds_row row, const ds_value* values, int count, ds_row* new_row) {
  if (!t) return NoTable();
  if (!new_row) return t->impl.fail(DS_EARG, "No place given for the new version's id");
  return Guarded(t, "modifying a row", [&]() -> int {
    ds_row r = 0;
    const int rc = t->impl.modify(row, values, count, r);
    if (rc == DS_OK) *new_row = r;
    return rc;
  });
}

int ds_delete(ds_table* t, ds_row row) {
  if (!t) return NoTable();
  return Guarded(t, "deleting a row", [&]() -> int { return t->impl.remove(row); });
}

size_t ds_log_count(const ds_table* t) { return t ? t->impl.data().log.size() : 0; }

int ds_get_log(const ds_table* t, size_t index, ds_log_entry* out) {
  if (!t) return NoTable();
  if (!out) return t->impl.fail(DS_EARG, "No place given for the log entry");
  const auto& log = t->impl.data().log;
  if (index >= log.size())
    return t->impl.fail(DS_EARG, "Log entry " + std::to_string(index) + " is out of range (the log holds " +
                                     std::to_string(log.size()) + " entries)");
  out->kind = log[index].kind;
  out->row = log[index].row;
  out->replaced = log[index].replaced;
  return DS_OK;
}

int ds_set_filter(ds_table* t, const char* expression, unsigned options) {
  if (!t) return NoTable();
  return Guarded(t, "applying the filter", [&]() -> int { return t->impl.set_filter(expression, options); });
}

int ds_set_order(ds_table* t, const char* field_names) {
  if (!t) return NoTable();
  return Guarded(t, "ordering the rows", [&]() -> int { return t->impl.set_order(field_names); });
}

}  // extern "C"
