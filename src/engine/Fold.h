// The folded form of a text, in which texts are compared when case is to be
// ignored: Unicode full case folding, then canonical decomposition (NFD) with
// the nonspacing and enclosing marks dropped. So "JOÃO", "João" and "joao" all
// fold to "joao", and "Conceição" to "conceicao". Marks are dropped after
// decomposition, so precomposed and decomposed spellings fold alike.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// Sets `out` to the folded form of `text`. REQUIRES: valid UTF-8.
// Thread-safe. Texts made only of code points below U+0800 take a table
// lookup per character; anything else goes through ICU.
void FoldText(std::string_view text, std::string& out);
inline std::string FoldText(std::string_view text) {
  std::string out;
  FoldText(text, out);
  return out;
}

// The same result, always computed by ICU over the whole text. Kept separate
// so that the fast path can be checked against it.
void FoldTextWithIcu(std::string_view text, std::string& out);

}  // namespace ds
