// The pad unit's words.
#include "chipset/pad.h"

// Keeps a live and a scripted word per port and ORs them in pad_bits; other port numbers read 0
// and ignore writes.
PadUnit pad_unit;

void pad_set(int port, uint32_t bits) {
    if (port == 0 || port == 1) pad_unit.live[port] = bits;
}

uint32_t pad_get(int port) { return port == 0 || port == 1 ? pad_unit.live[port] : 0; }

void pad_set_scripted(int port, uint32_t bits) {
    if (port == 0 || port == 1) pad_unit.scripted[port] = bits;
}

uint32_t pad_bits(int port) {
    return port == 0 || port == 1 ? pad_unit.live[port] | pad_unit.scripted[port] : 0;
}
