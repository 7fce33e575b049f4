// The renderings a table has handed out through ds_render and not yet been
// given back. Handing out the rendered string's own buffer spares a copy of
// the whole packet: for a register of a million clients, 110 MB copied into
// as much fresh memory, a fifth of the time of writing the data file.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ds {

class Renderings {
 public:
  // Keeps `bytes` and returns the address handed out for them.
  // THROWS std::bad_alloc; `bytes` is then released.
  const unsigned char* keep(std::unique_ptr<std::string> bytes) {
    held_.reserve(held_.size() + 1);
    held_.push_back(std::move(bytes));
    return reinterpret_cast<const unsigned char*>(held_.back()->data());
  }

  // Releases the rendering handed out at `p`; false (and nothing released)
  // when `p` is not one of them.
  bool release(const void* p) {
    // Nearly always one rendering is held, so a plain search serves.
    const auto it =
        std::find_if(held_.begin(), held_.end(), [p](const std::unique_ptr<std::string>& s) { return s->data() == p; });
    if (it == held_.end()) return false;
    held_.erase(it);
    return true;
  }

 private:
  std::vector<std::unique_ptr<std::string>> held_;
};

}  // namespace ds
