#pragma once
// What the emulation knows of the game itself: the CD32 pad word's bits and
// the addresses of the game's own variables that the front end and the OS
// emulation read or patch.  Header only, below every module.
#include <cstdint>

// Pad word bits, as ReadJoyPort returns them.
inline constexpr uint32_t PAD_RIGHT = 0x1, PAD_LEFT = 0x2, PAD_DOWN = 0x4, PAD_UP = 0x8;
inline constexpr uint32_t PAD_PLAY = 0x20000, PAD_REVERSE = 0x40000, PAD_FORWARD = 0x80000;
inline constexpr uint32_t PAD_GREEN = 0x100000, PAD_YELLOW = 0x200000, PAD_RED = 0x400000,
                          PAD_BLUE = 0x800000;

namespace game {

// Byte: the cursor of the character selection (0-11 on a fighter).
inline constexpr uint32_t SELECT_CURSOR = 0x3AA75;
// Byte: bit 0 is set while the title logo is up; the first of the cheat bytes.
inline constexpr uint32_t TITLE_FLAGS = 0x3AEA2;
// Two bytes: the fighters of player 1 and player 2 (0-11).
inline constexpr uint32_t FIGHTERS = 0x195EEE;

}  // namespace game
