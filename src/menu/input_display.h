#pragma once
// The input display: both players' pad words of the recent frames as rows of
// icons (the direction, the seven pad buttons, how many frames the row held),
// painted into the overlay over the side panels or the picture's lower edge.
#include <cstdint>

inline constexpr int INPUT_DISPLAY_FRAMES = 40;

// One row: a pad word and the number of consecutive frames it was held.
struct InputRun {
  uint32_t word;
  int frames;
};

// Splits one port's words (words[i][port], newest first, n of them, at most
// INPUT_DISPLAY_FRAMES used) into runs of equal words, newest first. Returns
// the number of runs written (at most max).
int input_runs(const uint32_t (*words)[2], int n, int port, InputRun* out, int max);

// Draws the display over the overlay (w x h). Port 1 is player 1 (shown on
// the left), port 0 player 2 (on the right). With beside set the rows go in
// the space left and right of the picture (x0-x1), else over the lower edge
// of the picture (x0-x1, y0-y1).
void input_display_draw(uint8_t* pixels, int w, int h, const uint32_t (*words)[2], int n, int x0, int x1,
                        int y0, int y1, int beside);
