/* Runs until the runner stops it: a green background and a square wave on
   channel 0 (LED off, so no filter), one frame after another. */
#include "fe_common.h"

static u8 square[16] __attribute__((aligned(4))) = {
    100, 100, 100, 100, 100, 100, 100, 100, 0x9C, 0x9C, 0x9C, 0x9C, 0x9C, 0x9C, 0x9C, 0x9C};

int main(void) {
    CIAA_DDRA |= 0x02;
    CIAA_PRA |= 0x02;
    CUSTOM(0x180) = 0x00F0; /* COLOR00 */
    CUSTOM(0x0A0) = (u16)((u32)square >> 16);
    CUSTOM(0x0A2) = (u16)(u32)square;
    CUSTOM(0x0A4) = 8;
    CUSTOM(0x0A6) = 300;
    CUSTOM(0x0A8) = 64;
    CUSTOM(0x096) = 0x8201; /* DMAEN | AUD0EN */
    for (;;) next_frame();
}
