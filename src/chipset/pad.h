#pragma once
// The pad unit: the words of the two CD32 pads (ReadJoyPort's bits, see
// profile/game_profile.h) as the joystick registers, the CIAs and the OS
// emulation's ReadJoyPort see them.  The front end sets the live words; a
// scripted input (INPUT) adds its bits for the current frame.
#include <cstdint>

// Port 0 is game port 0 (player 2), port 1 game port 1 (player 1).
void pad_set(int port, uint32_t bits);
uint32_t pad_get(int port);                     // the live word as set
void pad_set_scripted(int port, uint32_t bits); // this frame's scripted bits
uint32_t pad_bits(int port);                    // live and scripted together

