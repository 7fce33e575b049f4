// The C functions that read and render packets (see dsengine.cpp for the
// conventions).
#include <memory>
#include <string>
#include <string_view>

#include "CallGuard.h"
#include "Handle.h"
#include "Packet.h"
#include "dsengine.h"

using ds::Guarded;
using ds::Status;

namespace {

// ds_load and ds_load_mapped: `mapped` says the packet lies in a file
// mapping whose finished pages may be let go.
int LoadPacket(ds_table* t, const void* packet, size_t length, bool mapped) {
  return Guarded(
      t, "loading the packet",
      [&] {
        // A refused load empties the table too, so rows of an earlier packet are not taken for the
        // new one's. Null with length 0 is not refused: it goes on as an empty packet.
        if (!packet && length > 0) {
          t->impl.clear();
          return Status::BadArgument("No packet given");
        }
        // Gives the loader a real address when the packet is null; the length passed with it is
        // then 0.
        static const uint8_t kNothing = 0;
        const uint8_t* bytes = packet ? static_cast<const uint8_t*>(packet) : &kNothing;
        // Without a packet there are no pages to let go, so a null one takes the plain path even
        // when `mapped` is set.
        if (!mapped || !packet) return t->impl.load(bytes, length);
        return t->impl.load(bytes, length, ds::PageRelease(bytes, length));
      },
      [&] { t->impl.clear(); });
}

}  // namespace

extern "C" {

int ds_load(ds_table* t, const void* packet, size_t length) { return LoadPacket(t, packet, length, false); }

// Only for a packet in a file mapping; one in ordinary memory belongs in ds_load, as its pages
// have no file to be read back from.
int ds_load_mapped(ds_table* t, const void* packet, size_t length) { return LoadPacket(t, packet, length, true); }

// Looks only at the bytes given and loads nothing; the handle serves to report the outcome.
int ds_check_start(ds_table* t, const void* bytes, size_t length) {
  return Guarded(t, "checking the start of a packet", [&] {
    if (!bytes && length > 0) return Status::BadArgument("No bytes given");
    return ds::CheckPacketStart(static_cast<const uint8_t*>(bytes), length);
  });
}

int ds_set_stream_form(ds_table* t, int form) {
  return Guarded(t, "choosing the stream form", [&] { return t->impl.set_stream_form(form); });
}

int ds_render(ds_table* t, unsigned char** bytes, size_t* length) {
  return Guarded(t, "rendering the table", [&] {
    if (!bytes || !length) return Status::BadArgument("No place given for the rendered packet");
    // Owned here until the rendering has succeeded, so a failure or an exception frees it. The
    // size must be read before the move, which leaves `out` null.
    auto out = std::make_unique<std::string>();
    Status rendered = t->impl.render(*out);
    if (!rendered.ok()) return rendered;
    // A string's bytes are never NULL, even when it is empty.
    const size_t size = out->size();
    *bytes = const_cast<unsigned char*>(t->renderings.keep(std::move(out)));
    *length = size;
    return Status::Ok();
  });
}

int ds_render_to(ds_table* t, ds_sink sink, void* context) {
  return Guarded(t, "rendering the table", [&] {
    if (!sink) return Status::BadArgument("No receiver given for the rendered packet");
    return t->impl.render_to([sink, context](std::string_view piece) {
      // The receiver returns 0 to go on; any other value becomes false for the renderer.
      return sink(context, reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) == 0;
    });
  });
}

int ds_free(ds_table* t, const void* bytes) {
  return Guarded(t, "releasing a rendering", [&] {
    // Null is accepted and does nothing. It is tested first, so release() sees only real pointers.
    if (!bytes || t->renderings.release(bytes)) return Status::Ok();
    return Status::BadArgument("The pointer given to ds_free is not a rendering of this table");
  });
}

}  // extern "C"
