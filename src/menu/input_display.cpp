// The input display: one box per player, the newest row at the top.
#include "menu/input_display.h"

#include <algorithm>
#include <cstdio>

#include "menu/draw.h"
#include "menu/menu_internal.h"
#include "profile/game_profile.h"

namespace {

// Turns the recent pad words into runs of equal input and paints them as one box of icon rows per
// player. input_display_draw clamps the picture's rectangle, collects both players' runs through
// input_runs and picks an icon size d from the room available. layout_for derives the other
// measures from d, box_width adds them up, and draw_box paints a box upwards from a given bottom
// edge. Nothing is kept between calls, and nothing is drawn when the icons would be under 6 pixels
// or the boxes too wide.
struct ButtonLook {
  uint32_t bit;
  int r, g, b;
  const char* label;  // drawn on the caps that have no colour of their own
};

constexpr ButtonLook buttons[7] = {
    {PAD_RED, 225, 45, 40, nullptr},    {PAD_BLUE, 55, 110, 240, nullptr},
    {PAD_GREEN, 40, 185, 75, nullptr},  {PAD_YELLOW, 240, 205, 40, nullptr},
    {PAD_REVERSE, 205, 205, 220, "L"},  {PAD_FORWARD, 205, 205, 220, "R"},
    {PAD_PLAY, 205, 205, 220, "P"},
};

// The keypad digit of the direction (5 when neutral); opposite directions
// held together cancel.
char direction_digit(uint32_t word) {
  // Each axis gives -1, 0 or 1, so up and right make '5' + 1 + 3 = '9', and down and left make '5'
  // - 1 - 3 = '1'.
  int dx = (word & PAD_RIGHT ? 1 : 0) - (word & PAD_LEFT ? 1 : 0);
  int dy = (word & PAD_UP ? 1 : 0) - (word & PAD_DOWN ? 1 : 0);
  return char('5' + dx + 3 * dy);
}

void button_cap(const Canvas& c, int x, int y, int d, const ButtonLook& look, int lit, const Font& small) {
  double r = d / 2.0;
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) {
      // Distances are measured from pixel centres, so the disc is symmetric: with d = 10 the
      // samples run from -4.5 to 4.5. An unlit cap keeps a rim 1.5 pixels wide in half the
      // button's colour.
      double px = i + 0.5 - r, py = j + 0.5 - r;
      double rho2 = px * px + py * py;
      if (rho2 > r * r) continue;
      if (lit)
        put(c, x + i, y + j, look.r, look.g, look.b, 255);
      else if (rho2 > (r - 1.5) * (r - 1.5))
        put(c, x + i, y + j, look.r / 2, look.g / 2, look.b / 2, 230);
      else
        put(c, x + i, y + j, 38, 38, 48, 230);
    }
  if (look.label) {
    int tw = text_w_raw(small, look.label);
    int shade = lit ? 30 : 150;
    text_raw(c, small, x + (d - tw) / 2, y + (d - small.height) / 2, look.label, 0, shade, shade, shade);
  }
}

struct BoxLayout {
  int d;       // icon size
  int gap;     // between icons
  int row_h;   // row pitch
  int pad;     // inside the box
  int count_w; // room for the frame count
};

// Must match the steps draw_box takes across a row. With d = 12 (gap 2, pad 4) this is 8 + 12 + 7
// * 14 + 2 = 120 plus count_w.
int box_width(const BoxLayout& l) { return 2 * l.pad + l.d + 7 * (l.d + l.gap) + l.gap + l.count_w; }

void draw_box(const Canvas& c, int x, int bottom, const BoxLayout& l, const InputRun* runs, int count,
              int max_rows, const char* title) {
  // The same size formula as in layout_for, which measured count_w with it; changing only one of
  // them would make the frame count misfit its column.
  Font small = body_font(std::max(6, l.d * 3 / 4));
  int rows = std::min(count, max_rows);
  int bw = box_width(l);
  int bh = 2 * l.pad + small.height + rows * l.row_h;
  // The bottom edge is fixed and the top moves with the number of rows, so a box with few runs is
  // short.
  int y = bottom - bh;
  fill_rect(c, x, y, bw, bh, 10, 12, 22, 235);
  fill_rect(c, x, y, bw, 1, 214, 158, 82, 200);
  text(c, small, x + l.pad, y + l.pad / 2, title, 0, 150, 170, 210);
  int ry = y + l.pad + small.height;
  for (int k = 0; k < rows; ++k, ry += l.row_h) {
    const InputRun& run = runs[k];
    int ix = x + l.pad;
    const char dir[2] = {direction_digit(run.word), 0};
    input_row(c, dir, ix, ry, l.d, 0, small, 0);
    ix += l.d + l.gap;
    for (const ButtonLook& b : buttons) {
      button_cap(c, ix, ry, l.d, b, (run.word & b.bit) != 0, small);
      ix += l.d + l.gap;
    }
    char frames[8];
    // The cap keeps the text to the two digits that count_w was measured for.
    std::snprintf(frames, sizeof frames, "%d", std::min(run.frames, 99));
    int tw = text_w_raw(small, frames);
    text_raw(c, small, x + bw - l.pad - tw, ry + (l.d - small.height) / 2, frames, 0, 255, 210, 120);
  }
}

// The lower limits keep gaps and padding visible at small sizes. For d = 12 the gap is 2, the row
// pitch 14, the padding 4 and the font 9 pixels.
BoxLayout layout_for(int d) {
  BoxLayout l;
  l.d = d;
  l.gap = std::max(1, d / 6);
  l.row_h = d + std::max(1, d / 5);
  l.pad = std::max(2, d / 3);
  l.count_w = text_w_raw(body_font(std::max(6, d * 3 / 4)), "99");
  return l;
}

}  // namespace

// Words A, A, B give {A, 2}, {B, 1}. A word that returns after a different one starts a new run,
// and n of zero or less gives no runs.
int input_runs(const uint32_t (*words)[2], int n, int port, InputRun* out, int max) {
  if (!words || !out || max <= 0 || port < 0 || port > 1) return 0;
  n = std::min(n, INPUT_DISPLAY_FRAMES);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t w = words[i][port];
    if (count > 0 && out[count - 1].word == w) {
      ++out[count - 1].frames;
    } else {
      // Checked only when a new run is needed, so the last run that fits still counts all its
      // frames.
      if (count == max) break;
      out[count++] = InputRun{w, 1};
    }
  }
  return count;
}

void input_display_draw(uint8_t* pixels, int w, int h, const uint32_t (*words)[2], int n, int x0, int x1,
                        int y0, int y1, int beside) {
  if (!pixels || w <= 0 || h <= 0 || !words || n <= 0) return;
  // x0 is clamped before x1 and y0 before y1, because each second edge uses the first as its lower
  // limit; the picture's width and height therefore can't be negative.
  x0 = std::clamp(x0, 0, w);
  x1 = std::clamp(x1, x0, w);
  y0 = std::clamp(y0, 0, h);
  y1 = std::clamp(y1, y0, h);
  fonts_init();
  Canvas c{pixels, w, h};
  // Even if every frame differs, there are no more runs than frames used, so these arrays hold
  // them all.
  InputRun p1[INPUT_DISPLAY_FRAMES], p2[INPUT_DISPLAY_FRAMES];
  int n1 = input_runs(words, n, 1, p1, INPUT_DISPLAY_FRAMES);
  int n2 = input_runs(words, n, 0, p2, INPUT_DISPLAY_FRAMES);
  if (beside) {
    // Each side's box fills most of the width left beside the picture; the
    // rows are never taller than 40 of them stacked fit the height.
    int side = std::min(x0, w - x1);
    // A box is taken as about 9.5 icons wide and, with 40 rows, about 51 icons high. A side of 200
    // and a height of 1080 give min(170 * 10 / 95, 10800 / 510) = min(17, 21) = 17.
    int d = std::min(side * 85 / 100 * 10 / 95, h * 10 / (INPUT_DISPLAY_FRAMES * 12 + 30));
    if (d < 6) return;
    BoxLayout l = layout_for(d);
    int bw = box_width(l);
    // The size above rests on an estimate, so the real width is checked against the narrower side;
    // both boxes share one layout.
    if (bw > side) return;
    int bottom = h - std::max(2, h / 50);
    draw_box(c, (x0 - bw) / 2, bottom, l, p1, n1, INPUT_DISPLAY_FRAMES, "GIOCATORE 1");
    draw_box(c, x1 + (w - x1 - bw) / 2, bottom, l, p2, n2, INPUT_DISPLAY_FRAMES, "GIOCATORE 2");
    return;
  }
  // Over the picture: a box in each lower corner, as many rows as fit in
  // the lower third.
  int pw = x1 - x0, ph = y1 - y0;
  int d = std::min(pw / 40, ph / 30);
  if (d < 6) return;
  BoxLayout l = layout_for(d);
  int bw = box_width(l);
  if (2 * bw > pw) return;
  Font small = body_font(std::max(6, d * 3 / 4));
  int margin = std::max(2, d / 2);
  // draw_box's height formula solved for the rows. With ph = 720, d = 24 and a font height of 20,
  // (240 - 12 - 16 - 20) / 28 gives 6 rows.
  int rows = (ph / 3 - margin - 2 * l.pad - small.height) / l.row_h;
  if (rows < 1) return;
  int bottom = y1 - margin;
  draw_box(c, x0 + margin, bottom, l, p1, n1, rows, "GIOCATORE 1");
  draw_box(c, x1 - margin - bw, bottom, l, p2, n2, rows, "GIOCATORE 2");
}
