#pragma once
// The line-granular copper: run twice per line, up to position 52 before the
// line is drawn and up to 226 after it.
#include <cstdint>

inline constexpr int COPPER_MAX_INSTRUCTIONS = 4000;  // per call, so a list can never hang a line

void copper_run(int line, int limit);
// Whether the copper waits for a later line and so does nothing in this one;
// when it does, its position is left where the line's passes would leave it.
bool copper_idle_through(int line);
void copper_jump(uint32_t address);   // COPJMP strobe: keeps the position
void copper_frame_start();            // line 0: restart at cop1lc, position 0
void copper_new_line();               // carry the position into the next line
