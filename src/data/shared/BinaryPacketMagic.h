// The four bytes that begin every binary packet (part of the stored format).
// Every other packet is XML text, which never holds a NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cadastro {

inline constexpr uint8_t kBinaryPacketMagic[] = {0x96, 0x19, 0xE0, 0xBD};

inline bool StartsAsBinaryPacket(const uint8_t* bytes, size_t length) {
  return length >= sizeof kBinaryPacketMagic && std::memcmp(bytes, kBinaryPacketMagic, sizeof kBinaryPacketMagic) == 0;
}

}  // namespace cadastro
