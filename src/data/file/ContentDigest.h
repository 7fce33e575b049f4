// ContentDigest: what a save in place records of the content it is about to
// write, before it overwrites anything: its length, its hash, and the hash of
// each piece of kDigestPieceBytes at its place. With the pieces, a later
// look can tell a file that a save cut short (each piece the old bytes or
// the new ones) from any other file that came to stand under that name.
//
// A piece is one page of the file: the writer overwrites the file in whole
// pages from its start, so a save killed in the middle of a write leaves
// every page either old or new, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ContentHasher.h"

namespace cadastro {

constexpr size_t kDigestPieceBytes = 4096;

struct ContentDigest {
  uint64_t size = 0;
  uint64_t hash = 0;             // of the whole content (ContentHasher)
  std::vector<uint64_t> pieces;  // piece i covers [i * kDigestPieceBytes, ...)
};

// The hash of one piece, as ContentDigest records it.
uint64_t HashOfPiece(const uint8_t* bytes, size_t size);

// Builds the digest of a content handed over in pieces of any size.
class ContentDigester {
 public:
  ContentDigester();  // THROWS std::bad_alloc
  void Add(const uint8_t* bytes, size_t size);
  // The digest of all that was added. REQUIRES: called once, at the end.
  ContentDigest Finish();

 private:
  ContentHasher whole_;
  std::vector<uint8_t> partial_;  // the start of a piece not yet complete
  ContentDigest digest_;
};

}  // namespace cadastro
