#include "MappedHash.h"

#include <system_error>

#include "LowerPriority.h"
#include "MappedFile.h"

namespace cadastro {
namespace {

// How much nicer than the reading the hash runs.
constexpr int kHashNiceness = 10;

}  // namespace

MappedHash::MappedHash(const MappedFile& mapping, size_t size) : mapping_(mapping), hashes_(mapping.Data(), size) {
  try {
    background_ = std::thread([this] {
      cpus::LowerThisThreadsPriority(kHashNiceness);
      TakeBlocks();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the waiter hashes it all.
  }
}

MappedHash::~MappedHash() {
  // Nothing more is taken; the block under way finishes before the mapping
  // may go.
  next_.store(hashes_.Blocks());
  if (background_.joinable()) background_.join();
}

void MappedHash::TakeBlocks() {
  for (size_t i; (i = next_.fetch_add(1)) < hashes_.Blocks();) {
    const auto [begin, end] = hashes_.HashBlock(i);
    mapping_.Release(begin, end);
  }
}

std::optional<uint64_t> MappedHash::Wait() {
  TakeBlocks();
  if (background_.joinable()) background_.join();
  if (mapping_.CutShort()) return std::nullopt;
  return hashes_.Value();
}

}  // namespace cadastro
