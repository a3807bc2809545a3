#pragma once
// The blitter: a blit is done at once inside the register write that starts it;
// only its completion (busy flag, interrupt, copper wait) is modelled in time.
#include <cstdint>

void do_blit(int height, int width);
int blitter_busy_now();
void blitter_poll_irq();  // raises BLIT once the end time has passed
