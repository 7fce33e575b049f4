// The C functions that read and render packets (see dsengine.cpp for the
// conventions).
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "Handle.h"
#include "dsengine.h"

extern "C" {

int ds_load(ds_table* t, const void* packet, size_t length) {
  if (!t) return DS_EARG;
  ds::Table& table = t->impl;
  if (!packet && length > 0) {
    table.adopt(ds::TableData());
    return table.fail(DS_EARG, "No packet given");
  }
  const char* why = "Internal error while loading the packet";
  int code = DS_EINTERNAL;
  std::string detail;
  try {
    static const uint8_t kNothing = 0;
    return table.load(packet ? static_cast<const uint8_t*>(packet) : &kNothing, length);
  } catch (const std::bad_alloc&) {
    why = "Out of memory while loading the packet";
    code = DS_ENOMEM;
  } catch (const std::length_error& e) {
    why = "The packet does not fit in the table";
    code = DS_ENOMEM;
    detail = e.what();
  } catch (const std::exception& e) {
    detail = e.what();
  } catch (...) {
  }
  table.adopt(ds::TableData());
  return table.fail(code, detail.empty() ? std::string(why) : std::string(why) + ": " + detail);
}

int ds_set_stream_form(ds_table* t, int form) {
  if (!t) return DS_EARG;
  return t->impl.set_stream_form(form);
}

int ds_render(ds_table* t, unsigned char** bytes, size_t* length) {
  if (!t) return DS_EARG;
  if (!bytes || !length) return t->impl.fail(DS_EARG, "No place given for the rendered packet");
  try {
    std::string out;
    const int rc = t->impl.render(out);
    if (rc != DS_OK) return rc;
    // malloc, so that ds_free is plain free and a caller in C could even use
    // free itself; one byte more, so that an empty result is not NULL.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(out.size() + 1));
    if (!copy) return t->impl.fail(DS_ENOMEM, "Out of memory while rendering the table");
    std::memcpy(copy, out.data(), out.size());
    *bytes = copy;
    *length = out.size();
    return DS_OK;
  } catch (const std::bad_alloc&) {
    return t->impl.fail(DS_ENOMEM, "Out of memory while rendering the table");
  } catch (const std::exception& e) {
    return t->impl.fail(DS_EINTERNAL, std::string("Internal error while rendering the table: ") + e.what());
  } catch (...) {
    return t->impl.fail(DS_EINTERNAL, "Internal error while rendering the table");
  }
}

void ds_free(void* p) { std::free(p); }

}  // extern "C"
