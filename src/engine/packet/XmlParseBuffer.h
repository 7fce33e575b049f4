// The private copy of an XML packet that the parser builds its tree in. The
// parser rewrites the copy in place (values are decoded where they lie), so
// the caller's bytes are never touched.
#pragma once

#include <cstddef>

namespace ds {
namespace xml {

// Values are read eight bytes at a time (DecodeText), so every buffer given
// to the parser has this much zeroed room past its end.
constexpr size_t kPadding = 8;

class XmlParseBuffer {
 public:
  // Room for `size` bytes. THROWS std::bad_alloc.
  explicit XmlParseBuffer(size_t size);
  ~XmlParseBuffer();
  XmlParseBuffer(const XmlParseBuffer&) = delete;
  XmlParseBuffer& operator=(const XmlParseBuffer&) = delete;

  char* get() const { return data_; }

 private:
  char* data_ = nullptr;
  size_t size_;
  bool mapped_ = false;
};

// Gives the memory that parsing a packet of `packet_length` bytes left in
// the heap back to the system, when that is worth the walk over the heap.
void ReturnParseMemory(size_t packet_length);

}  // namespace xml
}  // namespace ds
