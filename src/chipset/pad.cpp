// The pad unit's words.
#include "chipset/pad.h"

#include "chipset/state.h"

// Keeps a live and a scripted word per port and ORs them on reading, so neither can release a
// button the other holds. Other ports read as 0.
void pad_set(int port, uint32_t bits) {
    if (port == 0 || port == 1) chipset::state->pad.live[port] = bits;
}

uint32_t pad_get(int port) { return port == 0 || port == 1 ? chipset::state->pad.live[port] : 0; }

void pad_set_scripted(int port, uint32_t bits) {
    if (port == 0 || port == 1) chipset::state->pad.scripted[port] = bits;
}

uint32_t pad_bits(int port) {
    if (port != 0 && port != 1) return 0;
    const chipset::Pad& pad = chipset::state->pad;
    return pad.live[port] | pad.scripted[port];
}
