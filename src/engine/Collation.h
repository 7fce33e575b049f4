// Sort keys for ordering: the ICU collator of the root locale at tertiary
// strength, so accented letters sort beside their base letters ("Álvaro"
// between "Alice" and "Amélia") and case still tells equal letters apart.
// Comparing two keys bytewise gives the collator's order of the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace ds {

// One per thread: each holds its own copy of the collator.
class SortKeyMaker {
 public:
  // Throws std::runtime_error when ICU cannot provide the collator.
  SortKeyMaker();
  ~SortKeyMaker();
  SortKeyMaker(const SortKeyMaker&) = delete;
  SortKeyMaker& operator=(const SortKeyMaker&) = delete;

  // Sets `out` to the key of `text` (without ICU's terminating zero byte;
  // a key never holds a zero byte). REQUIRES: valid UTF-8.
  void make(std::string_view text, std::string& out);
  // The order of two texts, -1, 0 or 1, as their keys would compare, without
  // making the keys: the collator stops at the first difference that
  // settles it, which for most pairs lies in the first letters.
  // REQUIRES: valid UTF-8.
  int compare(std::string_view a, std::string_view b);

 private:
  UCollator* collator_;
  std::vector<uint16_t> utf16_;
  std::string key_;
};

}  // namespace ds
