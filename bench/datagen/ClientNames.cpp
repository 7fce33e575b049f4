/*
 * Builds invented clients by drawing words from fixed lists and fitting each text into
 * kColumnWidth characters. MakeClient joins names and addresses from parts, while
 * MakeLongAccentedClient packs accented words together. The caller's Random is the only changing
 * state: each list pick, chance and number moves it one step, so a draw added, dropped or moved
 * alters everything drawn after it. Lengths are counted in code points, not bytes, so the lists
 * must stay UTF-8.
 */
#include "ClientNames.h"

#include <array>
#include <cassert>

namespace datagen {
namespace {

// Given names, accented ones among them, with initials spread over most of
// the alphabet so that a one-letter search keeps a few per cent of the rows.
constexpr std::array kGivenNames = {
    "Ana",      "João",     "José",      "Maria",     "Antônio",   "Francisco", "Carlos",
    "Paulo",    "Pedro",    "Lucas",     "Luís",      "Marcos",    "Gabriel",   "Rafael",
    "Daniel",   "Marcelo",  "Bruno",     "Eduardo",   "Felipe",    "Raimundo",  "Rodrigo",
    "Sebastião", "Márcio",  "Fábio",     "André",     "Vinícius",  "Thiago",    "Otávio",
    "Inês",     "Júlia",    "Lúcia",     "Conceição", "Luíza",     "Cecília",   "Mônica",
    "Patrícia", "Letícia",  "Fernanda",  "Beatriz",   "Camila",    "Juliana",   "Adriana",
    "Aline",    "Sandra",   "Vitória",   "Helena",    "Márcia",    "Débora",    "Rosângela",
    "Bárbara",  "Ângela",   "Álvaro",    "Élida",     "Íris",      "Úrsula",    "Ítalo",
    "Gustavo",  "Henrique", "Igor",      "Kátia",     "Yara",      "Wagner",    "Zélia",
    "Nélson",   "Quitéria", "Valéria",   "Sérgio",    "Rogério",   "Tânia",     "Simone",
};

// The longest surname has 10 characters and the longest given name 9, so a two-word name takes at
// most 9 + 1 + 10 = 20. MakeName relies on this and does not check the short form.
constexpr std::array kSurnames = {
    "Silva",     "Santos",   "Oliveira", "Souza",     "Rodrigues", "Ferreira",  "Alves",
    "Pereira",   "Lima",     "Gomes",    "Costa",     "Ribeiro",   "Martins",   "Carvalho",
    "Almeida",   "Lopes",    "Soares",   "Fernandes", "Vieira",    "Barbosa",   "Rocha",
    "Dias",      "Nascimento", "Andrade", "Moreira",  "Nunes",     "Marques",   "Machado",
    "Mendes",    "Freitas",  "Cardoso",  "Ramos",     "Gonçalves", "Santana",   "Teixeira",
    "Araújo",    "Simões",   "Magalhães", "Brandão",  "Falcão",    "Estêvão",   "Guimarães",
    "Conceição", "Patrício", "Damásio",  "Antunes",   "Quintão",   "Xavier",    "Ulhôa",
};

constexpr std::array kStreetKinds = {"Rua", "Av.", "Travessa", "Praça", "Alameda", "Largo",
                                     "Estrada"};

constexpr std::array kStreetNames = {
    "das Flores",      "Brasil",         "do Comércio",   "São João",     "Sete de Setembro",
    "XV de Novembro",  "da Praia",       "dos Andradas",  "Getúlio Vargas", "Tiradentes",
    "da Liberdade",    "Santa Luzia",    "do Sol",        "das Acácias",  "Dom Pedro II",
    "da Conceição",    "Paraná",         "Amazonas",      "Marechal Deodoro", "Bento Gonçalves",
    "Afonso Pena",     "do Ouvidor",     "da Glória",     "Ipiranga",     "Rio Branco",
};

// Cities go into a client unshortened, so each entry must fit the column by itself.
constexpr std::array kCities = {
    "São Paulo",   "Rio de Janeiro", "Belo Horizonte", "Brasília",    "Salvador",
    "Fortaleza",   "Curitiba",       "Recife",         "Porto Alegre", "Manaus",
    "Belém",       "Goiânia",        "Campinas",       "São Luís",    "Maceió",
    "Natal",       "Teresina",       "João Pessoa",    "Florianópolis", "Vitória",
    "Niterói",     "Cuiabá",         "Ribeirão Preto", "Uberlândia",  "Londrina",
    "Juiz de Fora", "Joinville",     "Santos",         "Sorocaba",    "Petrópolis",
    "Lisboa",      "Porto",          "Coimbra",        "Braga",       "Évora",
    "Setúbal",     "Faro",           "Funchal",        "Aveiro",      "Guimarães",
};

constexpr std::array kAccentedWords = {
    "João",    "José",     "Antônio",  "Sebastião", "Márcio",  "Fábio",    "Vinícius", "Otávio",
    "Inês",    "Júlia",    "Conceição", "Cecília",  "Mônica",  "Patrícia", "Letícia",  "Vitória",
    "Débora",  "Rosângela", "Bárbara",  "Ângela",   "Álvaro",  "Élida",    "Úrsula",   "Quitéria",
    "Gonçalves", "Araújo", "Simões",   "Magalhães", "Brandão", "Falcão",   "Estêvão",  "Guimarães",
    "Patrício", "Damásio", "Quintão",  "Ulhôa",     "Goiânia", "Belém",    "Maceió",   "Niterói",
    "Cuiabá",  "Évora",    "Setúbal",  "Florianópolis", "Ribeirão", "Uberlândia", "Petrópolis",
};

// Takes exactly one draw. The list's size and order decide which word a draw gives, so editing a
// list changes the clients of existing seeds.
template <size_t N>
const char* Pick(Random& random, const std::array<const char*, N>& list) {
  return list[random.below(static_cast<uint32_t>(N))];
}

// Upper case of the ASCII letters and of the accented small letters used in
// the lists above (all two-byte sequences C3 A0..C3 BE -> C3 80..C3 9E).
std::string Capitals(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto d = static_cast<unsigned char>(out[i + 1]);
      // The second byte B7 is the division sign, not a letter, so it stays. For example, ã is C3
      // A3 and becomes C3 83. Byte and character counts do not change, so a text that fitted still
      // fits.
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 32);
      ++i;
    }
  }
  return out;
}

std::string MakeName(Random& random) {
  std::string name = std::string(Pick(random, kGivenNames)) + " " + Pick(random, kSurnames);
  // The third word costs a draw even when it is then rejected for width: "Ana Silva Santos" has 16
  // characters and is kept, but "Francisco Nascimento" already fills all 20.
  if (random.chance(45)) {
    const std::string longer = name + " " + Pick(random, kSurnames);
    if (CharacterCount(longer) <= kColumnWidth) name = longer;
  }
  // A few clients were typed in capitals.
  if (random.chance(2)) name = Capitals(name);
  return name;
}

std::string MakeAddress(Random& random) {
  const std::string kind = Pick(random, kStreetKinds);
  const std::string street = Pick(random, kStreetNames);
  // The chance is drawn first, then the number: 1 to 999 four times in five, otherwise 1 to 9999.
  const std::string number = std::to_string(1 + random.below(random.chance(80) ? 999 : 9999));
  // From the fullest form to the barest, the first that fits.
  for (const std::string& candidate :
       {kind + " " + street + ", " + number, kind + " " + street + " " + number,
        "R. " + street + ", " + number, "R. " + street + " " + number, street + " " + number}) {
    // With "Alameda", "Getúlio Vargas" and 250 the candidates have 27, 26, 22, 21 and 18
    // characters, so the last is returned.
    if (CharacterCount(candidate) <= kColumnWidth) return candidate;
  }
  // Reached only by a 16-character street with a four-digit number, since 16 + 1 + 4 is 21.
  return street;
}

// Accented words, the first chosen at random, run together while they fit.
std::string AccentedText(Random& random) {
  std::string text = Pick(random, kAccentedWords);
  // A rejected word does not end the loop, as a shorter one may still fit: 15 characters can take
  // "João" and reach 20. All eight tries run, so a text always costs nine draws.
  for (size_t tries = 0; tries < 8; ++tries) {
    const std::string longer = text + " " + Pick(random, kAccentedWords);
    if (CharacterCount(longer) <= kColumnWidth) text = longer;
  }
  return text;
}

}  // namespace

// The state steps by an odd constant, wrapping modulo 2^64, so it visits every value before
// repeating and any seed works, zero included. The mixing steps are invertible, so different
// states give different results.
uint64_t Random::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scales the top 32 bits of one draw to the bound. With bound 100, a top half of 0x80000000 gives
// 50. The product of two 32-bit values cannot overflow 64 bits.
uint32_t Random::below(uint32_t bound) {
  assert(bound > 0);
  // Multiply-shift: unbiased enough for test data and identical everywhere.
  return static_cast<uint32_t>(((next() >> 32) * bound) >> 32);
}

size_t CharacterCount(const std::string& utf8) {
  size_t n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so "João" counts 4 although it has 5 bytes. The
  // text is not validated.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

Client MakeClient(Random& random) {
  Client c;
  // Name, address and city share one random sequence, so the order of these three statements is
  // part of what a seed produces.
  c.nome = MakeName(random);
  c.emdereco = MakeAddress(random);
  c.cidade = Pick(random, kCities);
  assert(CharacterCount(c.nome) <= kColumnWidth);
  assert(CharacterCount(c.emdereco) <= kColumnWidth);
  assert(CharacterCount(c.cidade) <= kColumnWidth);
  return c;
}

Client MakeLongAccentedClient(Random& random) {
  Client c;
  c.nome = AccentedText(random);
  c.emdereco = AccentedText(random);
  c.cidade = AccentedText(random);
  return c;
}

}  // namespace datagen
