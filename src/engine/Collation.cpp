/*
 * Turns UTF-8 texts into byte strings that sort as the collator orders them, or compares two texts
 * directly with the same collator. One root collator is set up for the process, and each
 * SortKeyMaker works on its own clone. make() goes through two buffers that are kept between calls
 * and only grow, so two threads must not share an object. ICU failures surface as
 * std::runtime_error.
 */
#include "Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <mutex>
#include <stdexcept>

namespace ds {
namespace {

// The collator is opened once per process and cloned per user; cloning is
// cheap, opening is not.
const UCollator* RootCollator() {
  static std::once_flag once;
  static UCollator* root = nullptr;
  // Kept beside the pointer because the block below runs once: after a failed open, each later
  // call throws the same error instead of trying again.
  static UErrorCode opened = U_ZERO_ERROR;
  std::call_once(once, [] {
    root = ucol_open("", &opened);
    if (U_SUCCESS(opened)) ucol_setStrength(root, UCOL_TERTIARY);
  });
  if (U_FAILURE(opened))
    throw std::runtime_error(std::string("Cannot open the collator: ") + u_errorName(opened));
  return root;
}

}  // namespace

SortKeyMaker::SortKeyMaker() {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_clone(RootCollator(), &status);
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Cannot copy the collator: ") + u_errorName(status));
}

SortKeyMaker::~SortKeyMaker() { ucol_close(collator_); }

void SortKeyMaker::make(std::string_view text, std::string& out) {
  // UTF-16 never takes more units than UTF-8 takes bytes ("João" is 5 bytes and 4 units), so this
  // room always suffices.
  if (utf16_.size() < text.size() + 1) utf16_.resize(text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n16 = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(utf16_.data()), static_cast<int32_t>(utf16_.size()), &n16,
                text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Cannot convert a text for ordering: ") + u_errorName(status));

  if (key_.size() < 64) key_.resize(64);
  const UChar* src = reinterpret_cast<const UChar*>(utf16_.data());
  int32_t need = ucol_getSortKey(collator_, src, n16, reinterpret_cast<uint8_t*>(key_.data()),
                                 static_cast<int32_t>(key_.size()));
  // ICU reports the full size even when the key does not fit: a 90-byte key offered 64 bytes
  // returns 90, and the second call fills the enlarged buffer.
  if (need > static_cast<int32_t>(key_.size())) {
    key_.resize(static_cast<size_t>(need));
    need = ucol_getSortKey(collator_, src, n16, reinterpret_cast<uint8_t*>(key_.data()),
                           static_cast<int32_t>(key_.size()));
  }
  if (need <= 0) throw std::runtime_error("Cannot compute a sort key");
  // The size counts the terminating zero, so a need of 12 gives an 11-byte key.
  out.assign(key_.data(), static_cast<size_t>(need - 1));
}

int SortKeyMaker::compare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Cannot compare texts for ordering: ") + u_errorName(status));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace ds
