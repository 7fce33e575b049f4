// The C functions that read and render packets (see dsengine.cpp for the
// conventions).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Handle.h"
#include "dsengine.h"

namespace {

// The renderings handed out by ds_render and not yet given back to ds_free,
// by the address of their bytes. Handing out the rendered string's own
// buffer spares a copy of the whole packet: for a register of a million
// clients, 110 MB copied into as much fresh memory, a fifth of the time of
// writing the data file at closing.
class Renderings {
 public:
  const unsigned char* keep(std::unique_ptr<std::string> bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
    std::lock_guard<std::mutex> lock(mutex_);
    held_.emplace(p, std::move(bytes));
    return p;
  }
  // Releases the rendering at `p`; false when `p` is not one.
  bool release(const void* p) {
    std::unique_ptr<std::string> bytes;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = held_.find(p);
    if (it == held_.end()) return false;
    bytes = std::move(it->second);
    held_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, std::unique_ptr<std::string>> held_;
};

Renderings& HeldRenderings() {
  // An object, not a pointer to the heap: when the program unloads the
  // library, the renderings still held are released with it instead of
  // being left behind unreachable.
  static Renderings held;
  return held;
}

}  // namespace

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
    auto out = std::make_unique<std::string>();
    const int rc = t->impl.render(*out);
    if (rc != DS_OK) return rc;
    // A string's bytes are never NULL, even when it is empty.
    const size_t size = out->size();
    *bytes = const_cast<unsigned char*>(HeldRenderings().keep(std::move(out)));
    *length = size;
    return DS_OK;
  } catch (const std::bad_alloc&) {
    return t->impl.fail(DS_ENOMEM, "Out of memory while rendering the table");
  } catch (const std::exception& e) {
    return t->impl.fail(DS_EINTERNAL, std::string("Internal error while rendering the table: ") + e.what());
  } catch (...) {
    return t->impl.fail(DS_EINTERNAL, "Internal error while rendering the table");
  }
}

int ds_render_to(ds_table* t, ds_sink sink, void* context) {
  if (!t) return DS_EARG;
  if (!sink) return t->impl.fail(DS_EARG, "No receiver given for the rendered packet");
  try {
    return t->impl.render_to([sink, context](std::string_view piece) {
      return sink(context, reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) == 0;
    });
  } catch (const std::bad_alloc&) {
    return t->impl.fail(DS_ENOMEM, "Out of memory while rendering the table");
  } catch (const std::exception& e) {
    return t->impl.fail(DS_EINTERNAL, std::string("Internal error while rendering the table: ") + e.what());
  } catch (...) {
    return t->impl.fail(DS_EINTERNAL, "Internal error while rendering the table");
  }
}

void ds_free(void* p) {
  if (p && !HeldRenderings().release(p)) std::free(p);
}

}  // extern "C"
