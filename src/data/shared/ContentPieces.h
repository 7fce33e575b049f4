// ContentPieces: a file's content handed over piece by piece, in order, so
// that a large register goes to its file as it is rendered and is never
// held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace cadastro {

// Takes the next piece of the content. What it throws stops the content.
using PieceSink = std::function<void(const uint8_t* piece, size_t size)>;

// Hands the whole content to `put`, piece by piece, in order. It may be
// called more than once, and hands over the same bytes each time.
using ContentPieces = std::function<void(const PieceSink& put)>;

// The bytes of [bytes, bytes + size), which must outlive the result, as one piece.
inline ContentPieces WholeContent(const uint8_t* bytes, size_t size) {
  return [bytes, size](const PieceSink& put) { put(bytes, size); };
}

}  // namespace cadastro
