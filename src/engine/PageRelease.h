// The pages of a packet that lies in a read-only file mapping. A reader lets
// go of the whole pages it has finished with, so that a large packet is never
// resident all at once: a page let go comes back from the file should
// anything read it again, so nothing the reader does depends on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ds {

class PageRelease {
 public:
  // A packet in ordinary memory: nothing is ever let go.
  PageRelease() = default;
  // The packet [packet, packet + length) lies in a read-only file mapping.
  PageRelease(const void* packet, size_t length);

  // Lets go of the whole pages inside [begin, end) that lie in the packet.
  void release(const void* begin, const void* end) const;

  // The one for packets in ordinary memory.
  static const PageRelease& None();

 private:
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
};

// Work over a packet in steps of about this many bytes, each let go of once
// it is done: small enough that a few threads' steps stay a small part of a
// large packet, large enough that the calls are few.
constexpr size_t kReleaseStep = size_t{1} << 20;

// One pass's reading of a stretch of a packet, from `begin` onwards: what
// lies before the place it has come to is let go of, a step at a time. A
// page that straddles two steps goes with the later one; one that straddles
// the stretch's beginning stays, as it may be another pass's.
class ReleaseBehind {
 public:
  ReleaseBehind(const PageRelease& pages, const void* begin)
      : pages_(pages), begin_(static_cast<const char*>(begin)), from_(begin_) {}

  // The pass has come to `at`: lets go of what lies behind, once that is a step.
  void reached(const void* at) {
    if (static_cast<const char*>(at) - from_ >= static_cast<ptrdiff_t>(kReleaseStep)) release(at);
  }
  // Lets go of everything before `at` not let go of yet.
  void release(const void* at);

 private:
  const PageRelease& pages_;
  const char* begin_;
  const char* from_;
};

}  // namespace ds
