#pragma once
// Shared set-up for the chipset tests: a clean machine and chip-memory helpers.
#include <cstdint>
#include <initializer_list>

#include "bus/bus.h"
#include "chipset/chipset.h"

// Clears chip memory and every piece of chipset state; blitter speed 100.
void reset_chipset();

// Places the machine clock at a colour-clock time inside the current line.
void set_cck_in_line(uint32_t cck_into_line);
uint64_t cck_now();

void put_words(uint32_t address, std::initializer_list<uint16_t> words);
uint16_t chip_word(uint32_t address);

// Runs chipset_line for lines first..last of the current frame.
void run_lines(int first, int last);
// Runs one whole frame and advances the frame counter.
void run_frame();

// The colour at the middle of the frame-buffer row that shows a line.
uint32_t row_colour(int line);
