/*
 * Hashes the content whole and, at fixed 4096-byte offsets however the caller slices it, piece by
 * piece; Finish adds the shorter last piece.
 */
#include "ContentDigest.h"

#include <algorithm>
#include <utility>

namespace cadastro {

uint64_t HashOfPiece(const uint8_t* bytes, size_t size) { return XXH3_64bits(bytes, size); }

ContentDigester::ContentDigester() { partial_.reserve(kDigestPieceBytes); }

void ContentDigester::Add(const uint8_t* bytes, size_t size) {
  whole_.Add(bytes, size);
  digest_.size += size;
  while (size > 0) {
    // Only with nothing buffered, or the piece would start at the wrong offset.
    if (partial_.empty() && size >= kDigestPieceBytes) {
      digest_.pieces.push_back(HashOfPiece(bytes, kDigestPieceBytes));
      bytes += kDigestPieceBytes;
      size -= kDigestPieceBytes;
      continue;
    }
    // With 4000 bytes held and 5000 added, 96 complete a piece, 4096 are hashed directly and 808
    // stay.
    const size_t take = std::min(size, kDigestPieceBytes - partial_.size());
    partial_.insert(partial_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (partial_.size() == kDigestPieceBytes) {
      digest_.pieces.push_back(HashOfPiece(partial_.data(), partial_.size()));
      partial_.clear();
    }
  }
}

ContentDigest ContentDigester::Finish() {
  // Empty content, or an exact multiple of the piece size, adds nothing here.
  if (!partial_.empty()) digest_.pieces.push_back(HashOfPiece(partial_.data(), partial_.size()));
  partial_.clear();
  digest_.hash = whole_.Value();
  return std::move(digest_);
}

}  // namespace cadastro
