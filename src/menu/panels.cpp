// The side panels with the fighters' special moves, and the pause banner.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/kv_moves.h"
#include "lang/lang.h"
#include "menu/draw.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"

using menu::state;

namespace {

// Paints the side panels, with a fighter's moves or general tips, and the pause banner.
// panels_render skips unchanged input, places both panels and calls panel_fit, which runs
// panel_one on an empty canvas until the content fits and then once more to draw. panel_one takes
// its pictures from panels_set_art and the shared logo, and input_row turns each move string into
// icons. The table here gives arrow angles in degrees for digits laid out as on a numeric keypad;
// y grows downward, so 8 is -90.
constexpr int ang[10] = {0, 135, 90, 45, 180, 0, 0, -135, -90, -45};
// Swaps left and right for each digit: 236 becomes 214, while 2, 5 and 8 stay.
constexpr int mr[10] = {0, 3, 2, 1, 6, 5, 4, 9, 8, 7};

constexpr const char* tips[5] = {
    "F1 o Back+Start: menu delle impostazioni.",
    "F5 / F9: salva e carica lo stato.",
    "Pad CD32: nelle opzioni del gioco imposta PLY CONTROL su CD32 per avere tutti i tasti.",
    kv_tip_secret.it,
    "Le mosse speciali compaiono qui quando scegli il personaggio.",
};

constexpr const char* pause_lines[3] = {
    "Play o un altro tasto: riprendi",
    "Blu (B sul pad Xbox): abbandona l'incontro",
    "F1: impostazioni",
};

const uint32_t* art_port[KV_FIGHTERS] = {};
const uint32_t* art_plate[KV_FIGHTERS] = {};
// One portrait size serves all fighters and the latest one set replaces it, so the portraits must
// share their dimensions.
int art_pw = 0, art_ph = 0, plate_w = 0, plate_h = 0;

int pan_dirty = 1;
// A negative fighter index means no fighter, so -9 is used as the starting value rather than -1.
int last_W = -1, last_H = -1, last_left = -1, last_right = -1, last_lf = -9, last_rf = -9;

int iu(double k, double u) { return int(k * u); }

// A key cap with the arrow of a direction; the neutral 5 shows a dot instead
// of an arrow (its table angle would make it read as "right").
void arrow_icon(const Canvas& c, int x, int y, int d, int digit) {
  double th = ang[digit] * 3.14159265358979323846 / 180.0;
  double co = std::cos(th), si = std::sin(th);
  double r = d / 2.0;
  bool neutral = digit == 5;
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) {
      int cap = 0, arr = 0;
      // Nine samples per pixel smooth the edges; the number of hits becomes the opacity, so 4 of 9
      // gives 113.
      for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 3; ++k) {
          double sx = i + (k + 0.5) / 3 - r, sy = j + (l + 0.5) / 3 - r;
          // Distance to a square core of half-width 0.62 r; accepting less than 0.36 r around it
          // rounds the corners of the cap.
          double ex = std::max(std::fabs(sx) - 0.62 * r, 0.0), ey = std::max(std::fabs(sy) - 0.62 * r, 0.0);
          if (std::sqrt(ex * ex + ey * ey) < 0.36 * r) ++cap;
          if (neutral) {
            if (sx * sx + sy * sy < 0.04 * r * r) ++arr;
            continue;
          }
          // Turns the sample into the arrow's own axes, a along it and cc across, in units of the
          // radius, so one shape serves all directions.
          double a = (co * sx + si * sy) / r, cc = (co * sy - si * sx) / r;
          // The shaft runs from -0.62 to 0.08 with half-width 0.15; the head starts about 0.49
          // wide to each side and narrows to a point at 0.62.
          if (a > -0.62 && ((a < 0.08 && std::fabs(cc) < 0.15) || (a >= 0.08 && a < 0.62 && std::fabs(cc) < (0.62 - a) * 0.9)))
            ++arr;
        }
      // The cap must be put before the arrow, which is blended over it.
      put(c, x + i, y + j, 40, 30, 22, cap * 255 / 9);
      put(c, x + i, y + j, 236, 190, 110, arr * 255 / 9);
    }
}

void fire_icon(const Canvas& c, int x, int y, int d) {
  double r = d / 2.0;
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) {
      double px = i + 0.5 - r, py = j + 0.5 - r;
      double rho = std::sqrt(px * px + py * py);
      if (rho > r) continue;
      // The outermost pixel fades out to smooth the rim: a quarter pixel inside it the opacity is
      // 63.
      int a = rho > r - 1 ? int((r - rho) * 255) : 255;
      // The light is centred 0.35 r up and left of the middle. Farther than r from it t turns
      // negative, and the flat colour equals the shaded one at t = 0.
      double hx = px + 0.35 * r, hy = py + 0.35 * r;
      double t = 1 - std::sqrt(hx * hx + hy * hy) / r;
      if (t >= 0)
        put(c, x + i, y + j, int(200 + 55 * t), int(30 + 150 * t * t), int(25 + 120 * t * t), a);
      else
        put(c, x + i, y + j, 200, 30, 25, a);
    }
}

}  // namespace

// Draws a move string from left to right: digits are arrows, F a ball, + a plus sign and J the
// jump label; other characters are skipped. "4h26F" gives arrow 4 marked "2s", arrow 6 and a ball,
// and mirrored the arrows become 6 and 4.
void input_row(const Canvas& c, const char* in, int x, int ty, int d, int g, const Font& S, int mirrored) {
  for (const char* p = in; *p; ++p) {
    char ch = *p;
    if (ch >= '1' && ch <= '9') {
      int digit = ch - '0';
      if (mirrored) digit = mr[digit];
      arrow_icon(c, x, ty, d, digit);
      x += d;
      // p[2] is read only after an h was found, so the check does not pass the end of the string.
      if (p[1] == 'h' && p[2] >= '0' && p[2] <= '9') {
        char held[8];
        std::snprintf(held, sizeof held, "%cs", p[2]);
        x += text_raw(c, S, x + 1, ty + d - S.height, held, 0, 255, 210, 120) + 2;
        p += 2;
      }
      x += g;
    } else if (ch == 'F') {
      fire_icon(c, x, ty, d);
      x += d + g;
    } else if (ch == '+') {
      x += text(c, S, x, ty + (d - S.height) / 2, "+", 0, 220, 220, 230) + g;
    } else if (ch == 'J') {
      int bw = text_w(S, "IN SALTO") + d / 2;
      fill_rect(c, x, ty + d / 8, bw, 3 * d / 4, 70, 140, 255, 200);
      text(c, S, x + d / 4, ty + (d - S.height) / 2, "IN SALTO", 0, 255, 255, 255);
      x += bw + g;
    }
  }
}

// Lays out one panel and returns the y where its content ends. Measuring and drawing share this
// path, so a change in spacing reaches both. An index outside the fighters selects the logo and
// tips.
int panel_one(const Canvas& c, int x, int y, int w, int h, int fighter, int mirrored, const char* title, int gap,
              double scale) {
  // The frame keeps the unscaled unit; only the content follows scale.
  double frame_u = std::min(w / 100.0, h / 170.0);
  if (c.w > 0 && c.h > 0) frame_box(c, x, y, w, h, frame_u);
  double u = frame_u * scale;
  int ix = x + iu(7, u), iw = w - iu(14, u), yb = y + h - iu(6, u);
  Font A = title_font(iu(9.5, u));
  Font B = body_font(iu(7.2, u));
  Font S = body_font(iu(5.6, u));
  Font N = title_font(iu(15, u));
  int d = iu(9.5, u), g = d / 5;
  text(c, S, ix, y + iu(6, u), title, 0, 150, 170, 210);
  int cy = y + iu(6, u) + S.height + iu(2, u);
  if (fighter >= 0 && fighter < KV_FIGHTERS) {
    const KvFighter& f = kv_moves[fighter];
    if (art_port[fighter] && art_pw > 0 && art_ph > 0) {
      // Made smaller with the content, centred over the inner width.
      int pw = scale < 1.0 ? int(iw * scale) : iw;
      int ph = int(double(pw) * art_ph / art_pw * 0.94);
      blit_img(c, art_port[fighter], art_pw, art_ph, ix + (iw - pw) / 2, cy, pw, ph, mirrored);
      cy += ph + int(u);
    }
    text(c, N, ix, cy, f.short_name, 1, 0, 0, 0);
    int fy = cy + N.height + iu(0.5, u);
    text(c, S, ix, fy, f.full_name, 0, 255, 210, 120);
    int my = fy + S.height + iu(5, u) + gap;
    text(c, A, ix, my, "MOSSE SPECIALI", 3, 0, 0, 0);
    int ly = my + A.height + iu(1.5, u);
    fill_rect(c, ix, ly, iw, 1, 70, 140, 255, 200);
    int yy = ly + iu(4, u);
    for (const KvMove& mv : f.moves) {
      text(c, B, ix, yy, mv.name, 0, 240, 240, 245);
      int ty = yy + int(u) + B.height;
      input_row(c, mv.input, ix, ty, d, g, S, mirrored);
      int end = ty + d;
      if (mv.note) end = wrap(c, S, ix, ty + d + iu(1.5, u), mv.note, iw, yb, 150, 190, 255);
      yy = end + iu(4.5, u) + gap;
    }
    fill_rect(c, ix, yy, iw, 1, 214, 158, 82, 160);
    if (!mirrored) return wrap(c, S, ix, yy + iu(4, u), f.bio, iw, yb, 190, 195, 215);
    // The last two small lines are reserved for the note about the right side, and added to the
    // result so that panel_fit counts them.
    int end = wrap(c, S, ix, yy + iu(4, u), f.bio, iw, yb - 2 * S.height, 190, 195, 215);
    wrap(c, S, ix, yb - 2 * S.height, "Comandi con il personaggio sul lato destro.", iw, yb, 120, 140, 180);
    return end + 2 * S.height;
  }
  if (state.logo.px && state.logo.w >= 1 && state.logo.h >= 1) {
    // Multiplied in long long so that a large logo cannot overflow int.
    int lh = int((long long)state.logo.h * iw / state.logo.w);
    blit_img(c, state.logo.px, state.logo.w, state.logo.h, ix, cy, iw, lh, 0);
    cy += lh + iu(6, u);
  }
  text(c, A, ix, cy, "CONSIGLI", 3, 0, 0, 0);
  int ly = cy + A.height + iu(1.5, u);
  fill_rect(c, ix, ly, iw, 1, 70, 140, 255, 200);
  int yy = ly + iu(4, u);
  for (int k = 0; k < 5; ++k) {
    int end = wrap(c, B, ix, yy, tips[k], iw, yb, 225, 225, 235);
    yy = k < 4 ? end + iu(4, u) + gap : end + gap;
  }
  return yy;
}

int panel_fit(const Canvas& c, int x, int y, int w, int h, int fighter, int mirrored, const char* title) {
  // A canvas without area: panel_one skips the frame and the pass serves only to measure.
  Canvas none{c.px, 0, 0};
  int bottom = y + h - int(0.04 * h);
  // A panel whose unit is set by its height (a wide band) cannot hold a
  // portrait and four moves at full size: the content is made smaller, in
  // steps, until it fits above the bottom (or reaches 0.4 of its size).
  double scale = 1.0;
  int end = panel_one(none, x, y, w, h, fighter, mirrored, title, 0, scale);
  // Repeated steps of 0.05 do not land exactly on 0.4; the small tolerance prevents an extra step
  // below it.
  while (end > bottom && scale > 0.4 + 1e-9) {
    scale -= 0.05;
    end = panel_one(none, x, y, w, h, fighter, mirrored, title, 0, scale);
  }
  int slack = bottom - end;
  // Free height is shared among five gaps: above the moves heading and after each of four moves,
  // or after each of five tips. With h = 1000, a slack of 150 gives 30 each, and 400 is held at
  // 40.
  int gap = slack > 0 ? std::min(slack / 5, h / 25) : 0;
  return panel_one(c, x, y, w, h, fighter, mirrored, title, gap, scale);
}

// Keeps the pointers without copying, so the pixels must outlive their use. A null portrait or an
// empty size removes the fighter's portrait but leaves the shared size alone.
void panels_set_art(int index, const uint32_t* portrait, int pw, int ph, const uint32_t* plate, int lw, int lh) {
  if (index < 0 || index >= KV_FIGHTERS) return;
  art_port[index] = pw > 0 && ph > 0 ? portrait : nullptr;
  art_plate[index] = lw > 0 && lh > 0 ? plate : nullptr;
  if (portrait && pw > 0 && ph > 0) {
    art_pw = pw;
    art_ph = ph;
  }
  if (plate && lw > 0 && lh > 0) {
    plate_w = lw;
    plate_h = lh;
  }
  pan_dirty = 1;
}

// Needed after a change that the arguments of panels_render do not show, such as a new logo.
void panels_invalidate() { pan_dirty = 1; }

// left and right are the picture's edges, lf and rf the fighters, negative for none. Returns 0
// when nothing changed and the buffer was not touched.
int panels_render(uint8_t* pixels, int W, int H, int left, int right, int lf, int rf) {
  if (!pan_dirty && W == last_W && H == last_H && left == last_left && right == last_right && lf == last_lf &&
      rf == last_rf)
    return 0;
  pan_dirty = 0;
  last_W = W;
  last_H = H;
  last_left = left;
  last_right = right;
  last_lf = lf;
  last_rf = rf;
  if (!pixels || W <= 0 || H <= 0) return 1;
  fonts_init();
  std::memset(pixels, 0, size_t(W) * size_t(H) * 4);
  Canvas c{pixels, W, H};
  int m = left / 22 + 2;
  int pw = left - 2 * m, ph = H - 2 * m;
  int lx = m;
  // A wide margin does not stretch the panel: it stops at 62 percent of its height and is centred
  // instead.
  if (pw > 0.62 * ph) {
    pw = int(0.62 * ph);
    lx = (left - pw) / 2;
  }
  // The right panel reuses the left one's width. With W = 1920, H = 1080, left = 240 and right =
  // 1680, m is 12, both are 216 wide and this one starts at 1692.
  int rx = right + (W - right - pw) / 2;
  const char* title_l = rf >= 0 ? "GIOCATORE 1" : lf < 0 ? "KELVARO CD32" : "SELEZIONE";
  const char* title_r = rf >= 0 ? "GIOCATORE 2" : "REMASTER";
  if (pw <= 0 || ph <= 0) return 1;
  panel_fit(c, lx, m, pw, ph, lf, 0, title_l);
  // Only a real second fighter gets mirrored inputs; the tips panel is drawn plain.
  panel_fit(c, rx, m, pw, ph, rf, rf >= 0, title_r);
  return 1;
}

// Blends the banner into the buffer on each call, without clearing it or checking for changes.
void pause_banner(uint8_t* pixels, int W, int H, int x0, int x1, int y0, int y1) {
  if (!pixels || W <= 0 || H <= 0) return;
  fonts_init();
  Canvas c{pixels, W, H};
  int bw = (x1 - x0) * 56 / 100, bh = (y1 - y0) * 34 / 100;
  if (bw <= 0 || bh <= 0) return;
  double f = bw / 100.0;
  Font T = title_font(int(14 * f));
  Font L = body_font(int(4.6 * f));
  // For a 4:3 picture the three lines would reach the bottom border: the
  // banner grows just enough to keep them inside its blue inner line.
  int inset = int(f * 0.5) + 2 + int(f * 0.7);
  // Uses the same offsets as the drawing below; a change to the 6 or 1.2 there must be made here
  // too.
  int need = int(6 * f) + T.height + 3 * L.height + 2 * int(1.2 * f) + inset + 2;
  if (bh < need) bh = need;
  int bx = x0 + (x1 - x0 - bw) / 2, by = y0 + (y1 - y0 - bh) / 2;
  frame_box(c, bx, by, bw, bh, f);
  text(c, T, bx + (bw - text_w(T, "PAUSA")) / 2, by + int(4 * f), "PAUSA", 1, 0, 0, 0);
  int y = by + int(6 * f) + T.height;
  static constexpr int col[3][3] = {{225, 228, 240}, {255, 190, 120}, {225, 228, 240}};
  for (int k = 0; k < 3; ++k) {
    text(c, L, bx + (bw - text_w(L, pause_lines[k])) / 2, y, pause_lines[k], 0, col[k][0], col[k][1], col[k][2]);
    y += L.height + int(1.2 * f);
  }
}
