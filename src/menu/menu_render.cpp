// Painting the settings menu into the overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lang/lang.h"
#include "menu/draw.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"

using menu::state;

namespace {

// The size painted last. -1 matches no real size, so the first call paints.
int last_w = -1, last_h = -1;

// The key hints at the foot of the panel. menu_render picks one by the tab and the kind of the
// selected row; the last two belong to full_view.
constexpr const char* hint_list =
    "Tab / LB RB: scheda      Su/Giu: scegli      Sx/Dx: cambia      Invio / A: conferma      F1 / Esc / B: "
    "chiudi";
constexpr const char* hint_gallery =
    "Tab / LB RB: scheda      Frecce: scegli      Invio / A: guarda      F1 / Esc / B: chiudi";
constexpr const char* hint_replays =
    "Tab / LB RB: scheda      Su/Giu: scegli      Invio / A: riproduci      F1 / Esc / B: chiudi";
constexpr const char* hint_text =
    "Scrivi dalla tastiera      Sx/Dx: indirizzi ricordati      Backspace: cancella      Invio: unisciti      F1 / Esc: chiudi";
constexpr const char* hint_port =
    "Scrivi la porta      Sx/Dx: una in più / in meno      Backspace: cancella      Invio: ospita      F1 / Esc: chiudi";
constexpr const char* hint_zoomed = "Frecce: sposta   Invio / A: riduci   Esc / B: indietro";
constexpr const char* hint_full = "Sx/Dx: precedente/successiva   Invio / A: ingrandisci   Esc / B: indietro";

// The help shown on an empty gallery. The second and third lines point at
// public scan archives in general rather than at one site.
constexpr const char* gallery_help[5] = {
    "Nessuna immagine nella cartella Kelvaro_data\\extra.",
    "Copertina, disco e manuale si trovano negli archivi di scansioni in rete:",
    "cerca le scansioni e il manuale della versione CD32",
    "Mettile nella cartella (PNG, JPG o il PDF del manuale) oppure indicale nel setup.",
    "L'ordine segue il nome: 01_copertina.jpg, 02_retro.jpg, 10_manuale.pdf ...",
};

#ifdef _WIN32
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

// Turns layout units into whole pixels, cutting off the fraction: with u at 10, 0.35 units are 3
// pixels. Thin lines add 1 to the result so that they don't vanish in a small window.
int iu(double k, double u) { return int(k * u); }

// Darkens the picture behind the menu, more towards the edges. The measure d is 0 in the middle, 1
// halfway along the top edge and 1.6 in a corner; the opacity goes from 150 to 200 with it.
void backdrop(const Canvas& c) {
  double hw = c.w / 2.0, hh = c.h / 2.0;
  // The horizontal term depends on the column only: worked out once per column.
  std::vector<double> col(size_t(c.w));
  for (int x = 0; x < c.w; ++x) {
    double nx = (x - hw) / hw;
    col[size_t(x)] = nx * nx * 0.6;
  }
  for (int y = 0; y < c.h; ++y) {
    double ny = (y - hh) / hh;
    double row = ny * ny;
    uint8_t* p = c.px + size_t(y) * size_t(c.w) * 4;
    for (int x = 0; x < c.w; ++x, p += 4) {
      double d = col[size_t(x)] + row;
      // Painted over a cleared overlay, so the blend is the colour itself.
      if (d > 1) {
        // The same values as the formula below gives at d = 1, so no seam shows where the two
        // meet. Without this limit the opacity would pass 200 in the corners.
        p[0] = 0;
        p[1] = 6;
        p[2] = 28;
        p[3] = 200;
      } else {
        p[0] = 0;
        p[1] = uint8_t(int(6 * d));
        p[2] = uint8_t(int(28 * d));
        p[3] = uint8_t(int(50 * d) + 150);
      }
    }
  }
}

}  // namespace

// Writes the text for the right-hand side of a row, cut to n bytes with its closing zero. Rows
// without a value leave it empty, and row_list then paints nothing there.
void row_value(const MenuItem& it, char* out, unsigned long n) {
  out[0] = 0;
  if (it.kind == ITEM_CHOICE && it.field && it.count > 0) {
    int v = *it.field;
    // Shows a value out of range as the first choice, which is also where menu_key starts counting
    // from.
    if (v < 0 || v >= it.count) v = 0;
    std::snprintf(out, n, "‹  %s  ›", tr(it.choices[v]));
  } else if (it.kind == ITEM_NUMBER && it.field) {
    char num[32];
    std::snprintf(num, sizeof num, "%d%s", *it.field, it.info ? it.info : "");
    std::snprintf(out, n, "‹  %s  ›", num);
  } else if (it.kind == ITEM_ACTION && it.action == act_load) {
    const char* info = state.host.slot_info(state.slot_choice + 1);
    std::snprintf(out, n, "%s", info ? info : tr("vuoto"));
  } else if (it.kind == ITEM_TEXT && it.text) {
    const MenuTab& t = menu::tabs[state.tab];
    // Compares addresses, so the caller must pass the entry of the tab itself and not a copy. The
    // selected field gets an underscore as its cursor.
    const bool chosen = state.selected_row >= 0 && state.selected_row < t.count && &it == &t.items[state.selected_row];
    if (it.text[0]) std::snprintf(out, n, "%s%s", it.text, chosen ? "_" : "");
    else std::snprintf(out, n, "%s", chosen ? "_" : tr("(vuoto)"));
  } else if (it.kind == ITEM_ACTION && it.action == act_save) {
    // Warns that saving overwrites when the host has a text for this slot.
    std::snprintf(out, n, "slot %d%s", state.slot_choice + 1, state.host.slot_info(state.slot_choice + 1) ? tr("  (sovrascrive)") : "");
  }
}

namespace {

// Measures of one painting: u is the pixels per layout unit, px to ph the panel, y_s the top of
// the content, and cx and rx the left and right edges of its text. menu_render fills it in;
// gallery works on a copy with y_s moved down.
struct Layout {
  double u;
  int px, py, pw, ph;
  int y_s, cx, rx;
};

// Paints the rows of an ordinary tab, scrolled so that the selection is in view. It writes
// state.first_row, so the scroll position carries over to the next painting.
void row_list(const Canvas& c, const Layout& L) {
  double u = L.u;
  const MenuTab& t = menu::tabs[state.tab];
  int y0 = L.y_s + iu(2, u);
  int A = L.py + L.ph - iu(7.5, u) - y0;
  int r = iu(5, u);
  // Rows shrink to make a long tab fit, but not below 3.4 units; past that the list scrolls. With
  // u at 10 and 541 pixels of height, 12 rows become 45 pixels each and all fit, while 18 would
  // get 30, are held at 34, and 15 show.
  if (t.count * r > A) r = std::max(A / std::max(t.count, 1), iu(3.4, u));
  if (r < 1) r = 1;
  int v = std::max(A / r, 0);
  // Scrolls just far enough: with ten rows in view and row 14 selected, the first one shown is 5.
  if (state.selected_row < state.first_row) state.first_row = state.selected_row;
  if (state.selected_row >= state.first_row + v) state.first_row = state.selected_row - v + 1;
  if (state.first_row < 0) state.first_row = 0;
  // The letters follow the row height, so that shrunken rows don't overlap, up to 2.9 units.
  int fs = std::min(56 * r / 100, iu(2.9, u));
  Font fb = body_font(fs);
  Font fh = title_font(11 * fs / 10);
  char val[320];
  for (int k = 0; k < v && state.first_row + k < t.count; ++k) {
    int idx = state.first_row + k;
    const MenuItem& it = t.items[idx];
    int y = y0 + k * r;
    int ty = y + (r - fb.height) / 2;
    if (it.kind == ITEM_HEADING) {
      int hx = L.cx - iu(2, u);
      int w = text(c, fh, hx, y + (r - fh.height) / 2, it.label, 3, 0, 0, 0);
      // text returns the width it used; the rule starts after the heading and is left out when no
      // room remains.
      int lx = int(hx + w + 1.5 * u), lx1 = L.rx + iu(2, u);
      if (lx < lx1) fill_rect(c, lx, y + r / 2, lx1 - lx, 1, 50, 90, 190, 200);
      continue;
    }
    bool chosen = idx == state.selected_row;
    if (chosen) {
      int bx = L.cx - iu(3, u);
      fill_rect(c, bx, y + r / 10, int(L.pw - 6 * u), r - r / 5, 22, 40, 112, 235);
      fill_rect(c, bx, y + r / 10, iu(0.6, u) + 1, r - r / 5, 240, 196, 110, 255);
    }
    if (it.kind == ITEM_STATUS) {
      // The session's status: a sentence of the runner's, scaled to fit
      // beside its label.
      const char* st = state.host.online_status();
      int lw = text(c, fb, L.cx, ty, it.label, 0, 170, 180, 205);
      int room = L.rx - (L.cx + lw + iu(3, u));
      Font fs2 = fb;
      int sw = text_w_raw(fs2, st);
      // Shrinks the letters in proportion, 20 pixels to 13 for a text 300 wide with room for 200,
      // but not below 8. The width is measured again because the right alignment depends on it.
      if (sw > room && sw > 0 && room > 0) {
        fs2 = body_font(std::max(8, fb.height * room / sw));
        sw = text_w_raw(fs2, st);
      }
      text_raw(c, fs2, L.rx - sw, y + (r - fs2.height) / 2, st, 0, 255, 214, 130);
      continue;
    }
    if (it.kind == ITEM_INFO) {
      text(c, fb, L.cx, ty, it.label, 0, 170, 180, 205);
      if (it.info && *it.info) text(c, fb, L.rx - text_w(fb, it.info), ty, it.info, 0, 150, 165, 200);
      continue;
    }
    if (chosen)
      text(c, fb, L.cx, ty, it.label, 0, 255, 255, 255);
    else
      text(c, fb, L.cx, ty, it.label, 0, 214, 222, 240);
    row_value(it, val, sizeof val);
    if (val[0]) {
      int w = text_w_raw(fb, val);
      if (chosen)
        text_raw(c, fb, L.rx - w, ty, val, 0, 255, 226, 150);
      else
        text_raw(c, fb, L.rx - w, ty, val, 0, 236, 196, 118);
    }
  }
}

// Source rectangle and destination size of a picture fitted into a box.
void fit_picture(const Canvas& c, const uint32_t* px, int w, int h, int bx, int by, int bw, int bh) {
  // Leaves the box as it is when there is no picture. The test has to come first: extra_picture
  // gives sizes of 0 with a null pointer, and h is divided by below.
  if (!px || bw <= 0 || bh <= 0) return;
  // Scales by the side that fills its limit first and centres the rest: 400 by 200 in a box of 100
  // by 100 becomes 100 by 50, painted 25 pixels down.
  double s = double(w) / h <= double(bw) / bh ? double(bh) / h : double(bw) / w;
  // At least one pixel, so a very long, thin picture doesn't come out with no width or height.
  int dw = std::max(1, int(w * s)), dh = std::max(1, int(h * s));
  dw = std::min(dw, bw);
  dh = std::min(dh, bh);
  blit_sub(c, px, w, h, 0, 0, w, h, bx + (bw - dw) / 2, by + (bh - dh) / 2, dw, dh);
}

// The replay list at the top of the EXTRA tab, at most four rows shown;
// returns the y below it.
int replay_list(const Canvas& c, const Layout& L) {
  const double u = L.u;
  const int n = state.host.replay_count();
  const int r = iu(4.2, u);
  Font fh = title_font(iu(3.0, u));
  Font fb = body_font(iu(2.5, u));
  int y = L.y_s + iu(1.5, u);
  const int hx = L.cx - iu(2, u);
  const int w = text(c, fh, hx, y + (r - fh.height) / 2, "Replay", 3, 0, 0, 0);
  const int lx = int(hx + w + 1.5 * u), lx1 = L.rx + iu(2, u);
  if (lx < lx1) fill_rect(c, lx, y + r / 2, lx1 - lx, 1, 50, 90, 190, 200);
  y += r;
  // Without replays one line says how to record one, and the pictures start right below it.
  if (n <= 0) {
    text(c, fb, L.cx, y + (r - fb.height) / 2, "Nessun replay: F8 ne registra uno", 0, 150, 165, 200);
    return y + r + iu(1, u);
  }
  menu::Gallery& g = state.gallery;
  // The count may have dropped since the last key, so the choice is pulled back before it is used.
  g.replay = std::clamp(g.replay, 0, n - 1);
  const int shown = std::min(n, 4);
  // Moves the window of rows just far enough to hold the choice: replay 5 with four rows shown
  // starts it at 2. The clamp after it keeps the window full when the list has become shorter.
  if (g.replay < g.first_replay) g.first_replay = g.replay;
  if (g.replay >= g.first_replay + shown) g.first_replay = g.replay - shown + 1;
  g.first_replay = std::clamp(g.first_replay, 0, n - shown);
  for (int k = 0; k < shown; ++k) {
    const int i = g.first_replay + k;
    const int ry = y + k * r, ty = ry + (r - fb.height) / 2;
    // The bar shows only while the keys go to the replays; on the pictures, the frame in gallery
    // takes its place.
    const bool chosen = g.on_replays && i == g.replay;
    if (chosen) {
      const int bx = L.cx - iu(3, u);
      fill_rect(c, bx, ry + r / 10, int(L.pw - 6 * u), r - r / 5, 22, 40, 112, 235);
      fill_rect(c, bx, ry + r / 10, iu(0.6, u) + 1, r - r / 5, 240, 196, 110, 255);
    }
    if (chosen)
      text_raw(c, fb, L.cx, ty, state.host.replay_text(i), 0, 255, 255, 255);
    else
      text_raw(c, fb, L.cx, ty, state.host.replay_text(i), 0, 214, 222, 240);
  }
  // More rows than shown: where the list stands.
  if (n > shown) {
    char where[32];
    std::snprintf(where, sizeof where, "%d / %d", g.replay + 1, n);
    // One row up from the list, on the line of the heading.
    text_raw(c, fb, L.rx - text_w_raw(fb, where), y - r + (r - fb.height) / 2, where, 0, 150, 165, 200);
  }
  return y + shown * r + iu(1, u);
}

// Paints the EXTRA tab: the replays, then beneath them a grid of pictures six across, or the help
// when there are none.
void gallery(const Canvas& c, const Layout& L0) {
  Layout L = L0;
  L.y_s = replay_list(c, L0);
  double u = L.u;
  int n = state.host.extra_count();
  Font big = body_font(iu(2.6, u));
  Font small = body_font(iu(2.2, u));
  if (n <= 0) {
    int y = L.y_s + iu(3, u) + iu(4, u);
    for (int k = 0; k < 5; ++k) {
      if (k == 0) {
        // The folder as the host writes its paths.
        char line[256];
        // Copied because the separators are changed in place; that is done after translating, so
        // it holds for either language.
        std::snprintf(line, sizeof line, "%s", tr(gallery_help[0]));
        for (char* p = line; *p; ++p)
          if (*p == '\\' || *p == '/') *p = kHostSeparator;
        text_raw(c, big, L.cx, y, line, 0, 214, 222, 240);
      } else if (k == 2) {
        text(c, big, L.cx, y, gallery_help[k], 0, 255, 206, 110);
      } else {
        text(c, big, L.cx, y, gallery_help[k], 0, 214, 222, 240);
      }
      y += iu(1.5, u) + big.height;
    }
    return;
  }
  // Pulls the choice back into the list before its row is worked out, as the pictures may have
  // become fewer.
  if (state.gallery.selected >= n) state.gallery.selected = n - 1;
  if (state.gallery.selected < 0) state.gallery.selected = 0;
  int cw = (L.pw - iu(10, u)) / 6;
  int tw = cw - iu(2, u);
  int th = int(1.22 * cw) - int(u);
  // The limits of 1 here and on the next line prevent a division by zero in a tiny window and keep
  // at least one row of pictures.
  int pitch = std::max(1, iu(1.5, u) + small.height + int(1.22 * cw));
  int g = std::max(1, (L.py + L.ph - iu(8, u) - L.y_s - iu(3, u)) / pitch);
  // Scrolls by whole rows of six, so each picture keeps its column.
  int row = state.gallery.selected / 6;
  if (row < state.gallery.first_row) state.gallery.first_row = row;
  if (row >= state.gallery.first_row + g) state.gallery.first_row = row - g + 1;
  if (state.gallery.first_row < 0) state.gallery.first_row = 0;
  char cap[160];
  for (int k = 0; k < g * 6; ++k) {
    int i = state.gallery.first_row * 6 + k;
    if (i >= n) break;
    int x = L.cx + (k % 6) * cw;
    int y = L.y_s + iu(3, u) + (k / 6) * pitch;
    // A filled block larger than the cell by 0.8 units on each side. The dark cell painted next
    // covers its middle, and what is left is the frame.
    if (i == state.gallery.selected && !state.gallery.on_replays)
      fill_rect(c, x - iu(0.8, u), y - iu(0.8, u), tw + iu(1.6, u), th + iu(1.6, u), 240, 196, 110, 255);
    fill_rect(c, x, y, tw, th, 6, 8, 20, 255);
    int w = 0, h = 0;
    const uint32_t* px = extra_picture(i, &w, &h);
    fit_picture(c, px, w, h, x, y, tw, th);
    // 127 characters and the closing zero fit well within the 160 bytes of cap.
    extra_caption(state.host.extra_name(i), cap, 127);
    if (i == state.gallery.selected && !state.gallery.on_replays)
      text_raw(c, small, x, y + th + iu(0.6, u), cap, 0, 255, 214, 130);
    else
      text_raw(c, small, x, y + th + iu(0.6, u), cap, 0, 190, 196, 220);
  }
}

// Paints one picture over the whole window, with its caption below. It corrects the choice itself
// because the picture list may have changed since the last key.
void full_view(const Canvas& c, double u) {
  int n = state.host.extra_count();
  if (n <= 0) return;
  if (state.gallery.selected >= n) state.gallery.selected = n - 1;
  if (state.gallery.selected < 0) state.gallery.selected = 0;
  fill_rect(c, 0, 0, c.w, c.h, 2, 3, 10, 245);
  int W = c.w, H = c.h;
  // Leaves a margin around the picture and room for the caption line at the foot.
  int aw = W - iu(4, u), ah = H - iu(9, u);
  int w = 0, h = 0;
  const uint32_t* px = extra_picture(state.gallery.selected, &w, &h);
  if (px && aw > 0 && ah > 0) {
    // The scale at which the whole picture fits; zoomed, it is 2.2 times that.
    double s = double(w) / h > double(aw) / ah ? double(aw) / w : double(ah) / h;
    if (state.gallery.zoomed) s *= 2.2;
    // The part of the picture that can be seen, in its own pixels. For 1000 by 2000 in a space of
    // 1000 by 500, the zoomed scale is 0.55: the full width shows and 909 of the height. pan_y
    // then runs from 0 to 1091 pixels down, while pan_x moves nothing.
    double vw = std::min(double(w), aw / s), vh = std::min(double(h), ah / s);
    int dw = int(s * vw), dh = int(s * vh);
    blit_sub(c, px, w, h, state.gallery.pan_x * (w - vw), state.gallery.pan_y * (h - vh), vw, vh, (W - dw) / 2, (ah - dh) / 2 + iu(2, u), dw,
             dh);
  }
  Font big = body_font(iu(2.6, u));
  char cap[160], line[512];
  extra_caption(state.host.extra_name(state.gallery.selected), cap, 159);
  std::snprintf(line, sizeof line, "%s   (%d / %d)      %s", cap, state.gallery.selected + 1, n, tr(state.gallery.zoomed ? hint_zoomed : hint_full));
  text_raw(c, big, (W - text_w_raw(big, line)) / 2, H - iu(5.5, u), line, 0, 230, 230, 240);
}

}  // namespace

// Makes a caption from a file name: drops the leading number and the separators after it, stops at
// the first dot and turns underscores into spaces, so "01_copertina.jpg" gives "copertina". A null
// name gives an empty caption. out needs room for max + 1 bytes.
void extra_caption(const char* name, char* out, int max) {
  if (!name) name = "";
  while (*name >= '0' && *name <= '9') ++name;
  while (*name == ' ' || *name == '-' || *name == '_') ++name;
  int k = 0;
  for (; *name && *name != '.' && k < max; ++name) out[k++] = *name == '_' ? ' ' : *name;
  // Never end inside a UTF-8 sequence.
  if (k == max && (static_cast<unsigned char>(*name) & 0xC0) == 0x80) {
    while (k > 0 && (static_cast<unsigned char>(out[k - 1]) & 0xC0) == 0x80) --k;
    if (k > 0) --k;
  }
  out[k] = 0;
}

// Gets a picture from the host and refuses sizes that are not positive or are over the limits. A
// refused picture gives null and sizes of 0, so callers need to test only the pointer. The pixels
// aren't copied.
const uint32_t* extra_picture(int i, int* w, int* h) {
  int pw = 0, ph = 0;
  const uint32_t* px = state.host.extra_image(i, &pw, &ph);
  *w = *h = 0;
  // The product is taken in long long, so that it can't overflow an int.
  if (!px || pw <= 0 || ph <= 0 || pw > EXTRA_MAX_SIDE || ph > EXTRA_MAX_SIDE ||
      (long long)pw * ph > EXTRA_MAX_PIXELS)
    return nullptr;
  *w = pw;
  *h = ph;
  return px;
}

// Keeps the pointer and not a copy, so the pixels must stay valid until another logo is set. With
// null or an empty size the title is written as text instead.
void menu_set_logo(const uint32_t* pixels, int w, int h) {
  state.logo.px = pixels;
  state.logo.w = w;
  state.logo.h = h;
  state.needs_repaint = 1;
}

// Paints the menu into W by H pixels of four bytes each. Returns 0 and leaves them untouched when
// neither the state nor the size has changed since the last call, so a change on the host's side
// needs menu_invalidate to show.
int menu_render(uint8_t* pixels, int W, int H) {
  if (!state.needs_repaint && W == last_w && H == last_h) return 0;
  state.needs_repaint = 0;
  last_w = W;
  last_h = H;
  if (!pixels || W <= 0 || H <= 0) return 1;
  fonts_init();
  // Clears what was painted before; the shapes and texts below are laid over it in order, from
  // back to front.
  std::memset(pixels, 0, size_t(W) * size_t(H) * 4);
  Canvas c{pixels, W, H};
  backdrop(c);

  Layout L;
  // The layout is a grid of 150 by 100 units, and the tighter side sets the unit: 1600 by 1000
  // gives u = 10 and a panel of 1400 by 900.
  double u = std::min(W / 150.0, H / 100.0);
  L.u = u;
  L.pw = iu(140, u);
  L.ph = iu(90, u);
  if (L.pw < W - 7) {
    L.px = (W - L.pw) / 2;
  } else {
    // Keeps a margin of 4 pixels on either side where the window leaves less: at 100 by 100 the
    // panel would be 93 wide and becomes 92.
    L.pw = W - 8;
    L.px = 4;
  }
  L.py = (H - L.ph) / 2;
  int px = L.px, py = L.py, pw = L.pw, ph = L.ph;

  // Paints the panel line by line, lighter in its top 22 percent. f falls from 1 to 0 there, and
  // at 0 the colours equal those of the lower part, so no edge shows.
  for (int i = 0; i < ph; ++i) {
    double e = double(i) / ph;
    int r, g, b;
    if (e < 0.22) {
      double f = (0.22 - e) / 0.22;
      r = int(10 + 20 * f * f);
      g = int(13 + 32 * f * f);
      b = int(32 - 10 * e + 60 * f * f);
    } else {
      r = 10;
      g = 13;
      b = int(32 - 10 * e);
    }
    fill_rect(c, px, py + i, pw, 1, r, g, b, 240);
  }
  int bt = iu(0.35, u) + 1;
  fill_rect(c, px, py, pw, bt, 214, 158, 82, 255);
  fill_rect(c, px, py + ph - bt, pw, bt, 214, 158, 82, 255);
  fill_rect(c, px, py, bt, ph, 214, 158, 82, 255);
  fill_rect(c, px + pw - bt, py, bt, ph, 214, 158, 82, 255);
  // The thin blue frame lies inside the gold one by the border's width and a small gap.
  int d = iu(0.35, u) + 2 + iu(0.5, u);
  fill_rect(c, px + d, py + d, pw - 2 * d, 1, 70, 140, 255, 255);
  fill_rect(c, px + d, py + ph - d - 1, pw - 2 * d, 1, 70, 140, 255, 255);
  fill_rect(c, px + d, py + d, 1, ph - 2 * d, 70, 140, 255, 255);
  fill_rect(c, px + pw - d - 1, py + d, 1, ph - 2 * d, 70, 140, 255, 255);
  int R = iu(1.1, u) + 2;
  double ring = (0.25 * u + 1) * 1.6;
  medallion(c, px, py, R, ring);
  medallion(c, px + pw - 1, py, R, ring);
  medallion(c, px, py + ph - 1, R, ring);
  medallion(c, px + pw - 1, py + ph - 1, R, ring);

  if (state.logo.px && state.logo.w >= 1 && state.logo.h >= 1) {
    int lh = iu(17.5, u);
    int lw = int(double(lh) * state.logo.w / state.logo.h);
    int off = 0;
    // A wide logo is held to 62 percent of the panel and then centred in the height kept for it.
    // With u at 10 and a panel of 1400, a logo of 1000 by 100 would be 1750 wide; it becomes 868
    // by 86, moved down by 44.
    if (lw > 0.62 * pw) {
      lw = int(0.62 * pw);
      lh = int(double(lw) * state.logo.h / state.logo.w);
      off = (iu(17.5, u) - lh) / 2;
    }
    blit_img(c, state.logo.px, state.logo.w, state.logo.h, px + (pw - lw) / 2, py + iu(1.2, u) + off, lw, lh, 0);
  } else {
    Font ft = title_font(iu(7.5, u));
    text(c, ft, px + (pw - text_w(ft, "KELVARO")) / 2, py + iu(3.5, u), "KELVARO", 1, 0, 0, 0);
  }
  Font fsub = body_font(iu(2.2, u));
  text(c, fsub, px + pw - iu(3, u) - text_w(fsub, "CD32 remaster"), py + iu(2.4, u), "CD32 remaster", 0, 150, 160,
       195);

  int s = iu(3.6, u);
  int gap = iu(3.5, u);
  int strip = 0;
  // Makes the tab names smaller by one pixel at a time until they and their gaps fit, stopping at
  // 10. The widths are measured anew for each size.
  for (;;) {
    Font ft = title_font(s);
    strip = (MENU_TABS - 1) * gap;
    for (const char* name : menu::tab_names) strip += text_w(ft, name);
    if (strip > pw - 6 * u && s > 10)
      --s;
    else
      break;
  }
  Font ft = title_font(s);
  int x = px + (pw - strip) / 2;
  int y_t = py + iu(20, u);
  for (int i = 0; i < MENU_TABS; ++i) {
    int w;
    if (i == state.tab) {
      // text returns the width used, which sets both the underline and the start of the next name.
      w = text(c, ft, x, y_t, menu::tab_names[i], 1, 0, 0, 0);
      fill_rect(c, x, y_t + 5 * s / 4 + iu(0.6, u), w, iu(0.45, u) + 1, 226, 172, 92, 255);
    } else {
      w = text(c, ft, x, y_t, menu::tab_names[i], 0, 140, 152, 190);
    }
    x += w + gap;
  }
  // Follows the size of the tab names, so the content moves up when they had to shrink.
  L.y_s = y_t + 5 * s / 4 + iu(1.9, u);
  fill_rect(c, px + iu(3, u), L.y_s, pw - 2 * iu(3, u), iu(0.12, u) + 1, 50, 90, 190, 255);
  L.cx = px + iu(6, u);
  L.rx = px + pw - iu(6, u);

  if (state.tab == TAB_EXTRA)
    gallery(c, L);
  else
    row_list(c, L);

  // Comes last so that it covers the finished panel. When the pictures have gone, the ordinary tab
  // stays in view even if full_view is still set.
  if (state.tab == TAB_EXTRA && state.gallery.full_view && state.host.extra_count() > 0) {
    full_view(c, u);
    return 1;
  }
  const MenuTab& tab = menu::tabs[state.tab];
  const MenuItem* sel = state.selected_row >= 0 && state.selected_row < tab.count ? &tab.items[state.selected_row] : nullptr;
  const char* hint = state.tab == TAB_EXTRA ? (state.gallery.on_replays && state.host.replay_count() > 0 ? hint_replays : hint_gallery)
                     : sel && sel->kind == ITEM_TEXT ? (sel->digits ? hint_port : hint_text)
                                                     : hint_list;
  // A message takes the place of the hints for as long as it stands.
  const char* line = state.message[0] ? state.message : hint;
  int bs = iu(2.3, u);
  Font fbl = body_font(bs);
  int w = text_w(fbl, line);
  // Shrinks a long line in proportion to fit the panel; the width is measured again below to
  // centre it.
  if (w > pw - 4 * u && w > 0) fbl = body_font(int(bs * (pw - 4 * u) / w));
  int ly = py + ph - iu(5, u);
  if (state.message[0])
    text(c, fbl, px + (pw - text_w(fbl, line)) / 2, ly, line, 0, 255, 214, 130);
  else
    text(c, fbl, px + (pw - text_w(fbl, line)) / 2, ly, line, 0, 150, 162, 198);
  return 1;
}
