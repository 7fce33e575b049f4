// Deterministic invented clients: Portuguese-like names, street addresses and
// cities, some of them accented, every text at most 20 characters. The same
// seed gives the same clients on every machine and compiler (the random
// source is our own, not the standard library's distributions).
#pragma once

#include <cstdint>
#include <string>

namespace datagen {

// splitmix64: small, fast, and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [0, bound). REQUIRES: bound > 0.
  uint32_t below(uint32_t bound);
  // True with probability percent / 100.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

struct Client {
  std::string nome;
  std::string emdereco;
  std::string cidade;
};

// The widest text a column of the register holds, in characters.
constexpr size_t kColumnWidth = 20;

Client MakeClient(Random& random);
// A client whose three texts are accented words run together up to the
// column's width: the longest texts, with the most character references.
Client MakeLongAccentedClient(Random& random);

// Code points in a UTF-8 text.
size_t CharacterCount(const std::string& utf8);

}  // namespace datagen
