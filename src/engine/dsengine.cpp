// The C interface of the engine. Each function that can fail checks its
// arguments and calls into ds::Table inside Guarded (CallGuard.h), which
// turns the Status into the C code and the handle's last message, and
// anything thrown into a code as well: nothing crosses the library boundary.
#include "dsengine.h"

#include <string>

#include "CallGuard.h"
#include "FilterExpression.h"
#include "Handle.h"

namespace {

using ds::Guarded;
using ds::Status;

// The wording used when the handle holds no message for a code. It needs no handle, so it also
// serves a null one, and it returns string literals that the caller may keep. A code added to the
// interface without a case here reads as unknown.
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
  // Allocation and the constructor may both throw, and there is no handle yet to record an error
  // in, so a null result is the only sign of failure.
  try {
    return new ds_table;
  } catch (...) {
    return nullptr;
  }
}

// Deleting null does nothing, so the result of a failed ds_create may be passed here.
void ds_destroy(ds_table* t) { delete t; }

const char* ds_error_text(const ds_table* t, int code) {
  // The handle's message is used only when it belongs to the code asked about. If the last
  // recorded code is DS_ENOFIELD, asking for DS_EARG gives the generic text instead of a
  // misleading field name. The pointer returned here is into the handle's own string, so it lasts
  // only until that message changes or the handle is destroyed.
  if (t && code != DS_OK && code == t->error.code() && !t->error.message().empty())
    return t->error.message().c_str();
  return GenericText(code);
}

// A null handle counts as unchanged.
int ds_changed(const ds_table* t) { return t && t->impl.changed() ? 1 : 0; }

int ds_define_column(ds_table* t, const char* name, int type, int width, unsigned attributes) {
  return Guarded(t, "defining a column", [&] { return t->impl.define_column(name, type, width, attributes); });
}

// The count functions return the number itself and have no room for an error code, so they bypass
// Guarded and answer 0 for a null handle.
int ds_column_count(const ds_table* t) { return t ? t->impl.data().column_count() : 0; }

int ds_get_column(const ds_table* t, int index, ds_column* out) {
  return Guarded(t, "reading a column description", [&] {
    if (!out) return Status::BadArgument("No place given for the column description");
    // The sign is tested before the index is cast to size_t, where -1 would become a huge number.
    // With 3 columns, 0 to 2 pass.
    if (index < 0 || index >= t->impl.data().column_count())
      return Status::BadArgument("Column index " + std::to_string(index) + " is out of range");
    const ds::Column& c = t->impl.data().columns[static_cast<size_t>(index)];
    // The name is lent, not copied: it points into the table's column and must not be used once
    // that column changes or the table is destroyed.
    out->name = c.name.c_str();
    out->type = c.type;
    out->width = c.width;
    out->attributes = c.attributes;
    return Status::Ok();
  });
}

int ds_find_column(const ds_table* t, const char* name, int* index) {
  return Guarded(t, "looking a column up", [&] {
    if (!name || !index) return Status::BadArgument("No column name or no place for its index given");
    const int found = ds::FindColumn(t->impl.data().columns, name);
    // A negative result means no such column. Returning here leaves the caller's index as it was.
    if (found < 0) return Status::NoField(std::string("Field '") + name + "' not found");
    *index = found;
    return Status::Ok();
  });
}

int ds_param_flag(const ds_table* t, const char* name) {
  // Every failure reads as 0, so a caller cannot tell a missing parameter from a false one;
  // ds_get_param reports the difference.
  if (!t || !name) return 0;
  // Names are compared exactly, case included, and the first match decides even if a later
  // parameter has the same name.
  for (const ds::Param& p : t->impl.data().params)
    if (p.name == name) return p.is_true_boolean ? 1 : 0;
  return 0;
}

int ds_get_param(const ds_table* t, const char* name, const char** value, size_t* length) {
  return Guarded(t, "reading a parameter", [&] {
    // The length is required along with the value, because the value is handed out as a pointer
    // and a byte count with no copy made.
    if (!name || !value || !length) return Status::BadArgument("No parameter name or no place for its value given");
    const ds::Param* found = t->impl.find_param(name);
    if (!found) return Status::NoField(std::string("Parameter '") + name + "' not found");
    *value = found->value.data();
    *length = found->value.size();
    return Status::Ok();
  });
}

int ds_set_param(ds_table* t, const char* name, const char* value, size_t length) {
  return Guarded(t, "setting a parameter", [&] {
    // A null value is accepted only with length 0, where there are no bytes to read; null with
    // length 5 is refused.
    if (!name || (!value && length > 0)) return Status::BadArgument("No parameter name or value given");
    return t->impl.set_param(name, std::string_view(value ? value : "", length));
  });
}

size_t ds_row_count(const ds_table* t) { return t ? t->impl.data().row_count() : 0; }

int ds_row_status(const ds_table* t, ds_row row, unsigned* status) {
  return Guarded(t, "reading a row status", [&] {
    if (!status) return Status::BadArgument("No place given for the row status");
    // Row ids start at 0, so in a table of 10 rows the id 10 is the first one refused.
    if (row >= t->impl.data().row_count()) return Status::BadRow("Row " + std::to_string(row) + " does not exist");
    *status = t->impl.data().status(row);
    return Status::Ok();
  });
}

int ds_get_value(const ds_table* t, ds_row row, int column, ds_value* out) {
  return Guarded(t, "reading a value", [&] {
    if (!out) return Status::BadArgument("No place given for the value");
    const ds::TableData& d = t->impl.data();
    if (row >= d.row_count()) return Status::BadRow("Row " + std::to_string(row) + " does not exist");
    if (column < 0 || column >= d.column_count())
      return Status::BadArgument("Column index " + std::to_string(column) + " is out of range");
    // A cell without a value is told from an empty text by is_null alone, since both report length
    // 0.
    if (d.is_null(row, column)) {
      out->text = "";
      out->length = 0;
      out->is_null = 1;
    } else {
      const std::string_view v = d.text(row, column);
      // The text is not copied, and its end is given by the length; the caller must not look for a
      // terminator.
      out->text = v.data();
      out->length = v.size();
      out->is_null = 0;
    }
    return Status::Ok();
  });
}

size_t ds_view_count(const ds_table* t) { return t ? t->impl.view_count() : 0; }

int ds_view_row(const ds_table* t, size_t position, ds_row* out) {
  return Guarded(t, "reading the view", [&] {
    if (!out) return Status::BadArgument("No place given for the row");
    // Positions count rows of the view, not row ids. A view of 5 rows accepts 0 to 4, and an empty
    // view refuses every position.
    if (position >= t->impl.view_count())
      return Status::BadArgument("View position " + std::to_string(position) + " is out of range (the view holds " +
                                 std::to_string(t->impl.view_count()) + " rows)");
    *out = t->impl.view_row(position);
    return Status::Ok();
  });
}

int ds_view_find(const ds_table* t, ds_row row, size_t* position) {
  return Guarded(t, "finding a row in the view", [&] {
    if (!position) return Status::BadArgument("No place given for the position");
    size_t p = 0;
    Status found = t->impl.view_find(row, p);
    // The search writes to a local first, so the caller's variable changes only on success.
    if (found.ok()) *position = p;
    return found;
  });
}

int ds_insert(ds_table* t, const ds_value* values, int count, ds_row* new_row) {
  return Guarded(t, "inserting a row", [&] {
    if (!new_row) return Status::BadArgument("No place given for the new row's id");
    ds_row r = 0;
    Status inserted = t->impl.insert(values, count, r);
    // The new id is passed on only after a successful insert, so a failed call leaves the caller's
    // variable untouched.
    if (inserted.ok()) *new_row = r;
    return inserted;
  });
}

// The id in `row` names the version to be replaced, while `new_row` receives the id of the version
// that takes its place. The caller must go on with the new id.
int ds_modify(ds_table* t, ds_row row, const ds_value* values, int count, ds_row* new_row) {
  return Guarded(t, "modifying a row", [&] {
    if (!new_row) return Status::BadArgument("No place given for the new version's id");
    ds_row r = 0;
    Status modified = t->impl.modify(row, values, count, r);
    if (modified.ok()) *new_row = r;
    return modified;
  });
}

int ds_delete(ds_table* t, ds_row row) {
  return Guarded(t, "deleting a row", [&] { return t->impl.remove(row); });
}

size_t ds_log_count(const ds_table* t) { return t ? t->impl.data().log.size() : 0; }

int ds_get_log(const ds_table* t, size_t index, ds_log_entry* out) {
  return Guarded(t, "reading the change log", [&] {
    if (!out) return Status::BadArgument("No place given for the log entry");
    const auto& log = t->impl.data().log;
    if (index >= log.size())
      return Status::BadArgument("Log entry " + std::to_string(index) + " is out of range (the log holds " +
                                 std::to_string(log.size()) + " entries)");
    // The fields are copied out, so the entry stays usable when the log later grows or is emptied.
    out->kind = log[index].kind;
    out->row = log[index].row;
    out->replaced = log[index].replaced;
    return Status::Ok();
  });
}

int ds_set_filter(ds_table* t, const char* expression, unsigned options) {
  // The expression is passed on as given, null included; no check is made at this level.
  return Guarded(t, "applying the filter", [&] { return t->impl.set_filter(expression, options); });
}

int ds_set_order(ds_table* t, const char* field_names) {
  return Guarded(t, "ordering the rows", [&] { return t->impl.set_order(field_names); });
}

}  // extern "C"
