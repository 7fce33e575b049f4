// Constants of the binary packet. Every value here is part of the stored
// format (doc/packet-format.md): changing one makes existing packets unreadable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ds {
namespace binary {

constexpr uint8_t kMagic[4] = {0x96, 0x19, 0xE0, 0xBD};
constexpr uint16_t kVersion = 1;

// Column type codes.
constexpr uint8_t kTypeString = 1;

// A cell whose length field holds this value is null.
constexpr uint16_t kNullCell = 0xFFFF;

// Change log entry kinds.
constexpr uint8_t kLogInsert = 1;
constexpr uint8_t kLogModify = 2;
constexpr uint8_t kLogDelete = 3;

// The fewest bytes each item can take, used to bound counts by the bytes
// that remain before anything is allocated.
constexpr size_t kMinColumnBytes = 4 + 1 + 2 + 1;  // name length, type, width, attributes
constexpr size_t kMinParamBytes = 4 + 4 + 1;       // name length, value length, flag
constexpr size_t kMinCellBytes = 2;                // length
constexpr size_t kMinRowBytes = 1;                 // status, then the cells
constexpr size_t kMinLogBytes = 1 + 4;             // kind, row

}  // namespace binary
}  // namespace ds
