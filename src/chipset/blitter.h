#pragma once
// The blitter: a blit is done at once inside the register write that starts it;
// only its completion (busy flag, interrupt, copper wait) is modelled in time.
#include <cstdint>

extern int blit_speed;                 // percent; -1 until the first blit, 0 = instant
extern uint64_t blit_end;              // colour-clock time when the last blit finishes
extern int blit_irq_pending;
extern int bzero_flag;
extern uint64_t stat_blit_cck_frame;   // blit cost started this frame, cleared per frame

void do_blit(int height, int width);
int blitter_busy_now();
void blitter_poll_irq();               // raises BLIT once the end time has passed
extern bool blit_in_progress;  // a blit started and not yet finished
