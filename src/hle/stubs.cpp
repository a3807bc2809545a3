// Placeholders for OS-emulation entry points whose code has not landed yet.
// Each goes away when its real definition arrives.
#include "hle/hle.h"

int32_t hle_blocking;
char hle_savedir[1024];
uint32_t live_joy[2];

void hle_init(const char*) {}
void hle_dispatch() {}
void hle_frame_tick() {}
uint32_t hle_joy_bits(int port) { return live_joy[port & 1]; }
