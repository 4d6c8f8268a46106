// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Vendor command numbers of the camera's extension unit, and the 4-byte
// command block they travel in. The network cameras reuse the numbers and
// the packing for their vendor control ids and values.

#include <array>
#include <cstdint>

enum EUCommand : uint8_t {
    EUCommand_NetworkRotate = 0x08,  // rotation code, network protocol only
    EUCommand_Lamp = 0x09,           // 0 off, 1 to 3
    EUCommand_Freeze = 0x0A,         // 0 or 1, network protocol only
    EUCommand_OneButtonAF = 0x0E,    // 1 triggers
    EUCommand_Rotate = 0x1A,         // rotation code over USB, 0 = none
};

// Extension-unit control selector that carries the command block.
inline constexpr uint8_t kEUControlSelector = 0x05;
inline constexpr uint16_t kEUBlockLength = 4;

// Write block: command, 0, value (low 8 bits), 0.
inline std::array<uint8_t, 4> euWriteBlock(EUCommand command, int value) {
    return {static_cast<uint8_t>(command), 0, static_cast<uint8_t>(value & 0xFF), 0};
}
// Read-select block: 0, 0, command, 0.
inline std::array<uint8_t, 4> euReadSelectBlock(EUCommand command) {
    return {0, 0, static_cast<uint8_t>(command), 0};
}
// The write block read as a little-endian number: (value << 16) | command.
inline constexpr uint32_t euPackedValue(EUCommand command, uint32_t value) {
    return (value << 16) | static_cast<uint32_t>(command);
}
// The read-select block read the same way: command << 16.
inline constexpr uint32_t euControlID(EUCommand command) { return static_cast<uint32_t>(command) << 16; }
