// The C functions that read and render packets (see dsengine.cpp for the
// conventions).
#include <memory>
#include <string>
#include <string_view>

#include "CallGuard.h"
#include "Handle.h"
#include "Packet.h"
#include "dsengine.h"

extern "C" {

int ds_load(ds_table* t, const void* packet, size_t length) {
  if (!t) return DS_EARG;
  ds::Table& table = t->impl;
  if (!packet && length > 0) {
    table.adopt(ds::TableData());
    return table.fail(DS_EARG, "No packet given");
  }
  return ds::Guarded(
      t, "loading the packet",
      [&] {
        static const uint8_t kNothing = 0;
        return table.load(packet ? static_cast<const uint8_t*>(packet) : &kNothing, length);
      },
      [&] { table.adopt(ds::TableData()); });
}

int ds_check_start(ds_table* t, const void* bytes, size_t length) {
  if (!t || (!bytes && length > 0)) return DS_EARG;
  ds::Status status = ds::CheckPacketStart(static_cast<const uint8_t*>(bytes), length);
  return status.ok() ? DS_OK : t->impl.fail(std::move(status));
}

int ds_set_stream_form(ds_table* t, int form) {
  if (!t) return DS_EARG;
  return t->impl.set_stream_form(form);
}

int ds_render(ds_table* t, unsigned char** bytes, size_t* length) {
  if (!t) return DS_EARG;
  if (!bytes || !length) return t->impl.fail(DS_EARG, "No place given for the rendered packet");
  return ds::Guarded(t, "rendering the table", [&] {
    auto out = std::make_unique<std::string>();
    const int rc = t->impl.render(*out);
    if (rc != DS_OK) return rc;
    // A string's bytes are never NULL, even when it is empty.
    const size_t size = out->size();
    *bytes = const_cast<unsigned char*>(t->renderings.keep(std::move(out)));
    *length = size;
    return static_cast<int>(DS_OK);
  });
}

int ds_render_to(ds_table* t, ds_sink sink, void* context) {
  if (!t) return DS_EARG;
  if (!sink) return t->impl.fail(DS_EARG, "No receiver given for the rendered packet");
  return ds::Guarded(t, "rendering the table", [&] {
    return t->impl.render_to([sink, context](std::string_view piece) {
      return sink(context, reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) == 0;
    });
  });
}

int ds_free(ds_table* t, const void* bytes) {
  if (!t) return DS_EARG;
  if (!bytes || t->renderings.release(bytes)) return DS_OK;
  return t->impl.fail(DS_EARG, "The pointer given to ds_free is not a rendering of this table");
}

}  // extern "C"
