// Painting the menu: layout, repaint only when asked, texts through tr, the
// gallery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "standin_host.h"
#include "frontend/frontend.h"
#include "lang/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "menu_test.h"
#include "settings/settings.h"

using menu::state;

namespace {

// The menu, the settings and the host are globals shared by all these tests, so each test starts
// here. The menu is reopened last, on tab t, once the host, the default settings and the empty
// logo are in place.
void fresh(int t) {
  standin_reset();
  settings::current = Settings{};
  menu_set_logo(nullptr, 0, 0);
  reopen_menu(t);
}

// Invalidates first because menu_render returns 0 and leaves the buffer alone when nothing has
// changed; a test that only sets fields of state would otherwise get an unpainted picture.
Pixels render(int w, int h) {
  Pixels p(w, h);
  menu_invalidate();
  EXPECT_EQ(menu_render(p.px.data(), w, h), 1);
  return p;
}

bool gold(const Pixels& p, int x, int y) { return p.is(x, y, 214, 158, 82, 255); }

// Where the tab strip starts and the tab font size, worked out as the menu does.
struct Strip {
  // s is the font size after any shrinking, x0 the left edge of the first tab name and gap the
  // space between two names.
  int s, x0, gap;
};
Strip strip_of(double u, int pw, int px) {
  int s = int(3.6 * u), gap = int(3.5 * u), w = 0;
  for (;;) {
    Font f = title_font(s);
    w = (MENU_TABS - 1) * gap;
    for (const char* n : menu::tab_names) w += text_w(f, n);
    if (w > pw - 6 * u && s > 10)
      --s;
    else
      break;
  }
  return {s, px + (pw - w) / 2, gap};
}

}  // namespace

TEST(MenuRender, FullHdPanelAndTabs) {
  fresh(0);
  Pixels p = render(1920, 1080);
  const double u = 10.8;
  // The panel: 1512 x 972 at (204, 54), with a border of (int)(0.35u) + 1 = 4.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(gold(p, 204 + i, 540)) << i;
    EXPECT_TRUE(gold(p, 204 + 1511 - i, 540)) << i;
    EXPECT_TRUE(gold(p, 960, 54 + i)) << i;
    EXPECT_TRUE(gold(p, 960, 54 + 971 - i)) << i;
  }
  EXPECT_FALSE(gold(p, 208, 540));
  EXPECT_FALSE(gold(p, 203, 540));
  // The backdrop darkens away from the centre. At half height only the horizontal term counts:
  // (757/960)² × 0.6 × 50 is 18.65, cut to 18, so the alpha is 168. In the corner it reaches the
  // full 200.
  EXPECT_EQ(p.at(203, 540)[3], int(50 * (std::pow((203 - 960.0) / 960, 2) * 0.6)) + 150);  // backdrop
  EXPECT_TRUE(p.is(0, 0, 0, 6, 28, 200));
  // Tabs 216 pixels below the panel top; the current one underlined.
  Strip st = strip_of(u, 1512, 204);
  int y_line = 54 + 216 + 5 * st.s / 4 + int(0.6 * u);
  int wv = text_w(title_font(st.s), "VIDEO");
  // The underline is int(4.86) + 1 = 5 rows thick and exactly as wide as the name; the checks
  // after the loop look one pixel past its right, left and bottom edges.
  for (int dy = 0; dy < int(0.45 * u) + 1; ++dy) {
    EXPECT_TRUE(p.is(st.x0, y_line + dy, 226, 172, 92, 255));
    EXPECT_TRUE(p.is(st.x0 + wv - 1, y_line + dy, 226, 172, 92, 255));
  }
  EXPECT_FALSE(p.is(st.x0 + wv, y_line, 226, 172, 92, 255));
  EXPECT_FALSE(p.is(st.x0 - 1, y_line, 226, 172, 92, 255));
  EXPECT_FALSE(p.is(st.x0, y_line + int(0.45 * u) + 1, 226, 172, 92, 255));
}

TEST(MenuRender, VeryNarrowOverlayKeepsFourPixelsEachSide) {
  fresh(2);
  for (int w : {100, 60, 30}) {
    Pixels p = render(w, 600);
    // For w = 60, u is 0.4, so the panel is 36 high from y = 282 with a border of 1, and the side
    // borders are sought at y = 300, x = 4 and x = 55.
    double u = std::min(w / 150.0, 6.0);
    int ph = int(90 * u), py = (600 - ph) / 2, bt = int(0.35 * u) + 1;
    EXPECT_TRUE(gold(p, 4, py + ph / 2)) << w;
    EXPECT_TRUE(gold(p, w - 5, py + ph / 2)) << w;
    EXPECT_FALSE(gold(p, 3, py + ph / 2)) << w;
    EXPECT_FALSE(gold(p, w - 4, py + ph / 2)) << w;
    if (w == 100) {
      EXPECT_TRUE(gold(p, w / 2, py + bt - 1));  // smaller ones have the title over it
    }
  }
  // Degenerate sizes paint nothing and do not fail.
  uint8_t one[4] = {};
  menu_invalidate();
  // The result says that a repaint took place, not that anything was drawn. The buffer holds
  // exactly one pixel, so there is no room for a stray write.
  EXPECT_EQ(menu_render(one, 1, 1), 1);
}

TEST(MenuRender, RepaintsOnlyWhenAskedOrResized) {
  fresh(0);
  Pixels p(640, 400);
  EXPECT_EQ(menu_render(p.px.data(), 640, 400), 1);
  // The corner's red is 0 in a real paint, so 77 surviving shows the buffer was not touched, and
  // its return to 0 after the key shows that it was.
  p.px[0] = 77;  // a second call must not touch the pixels
  EXPECT_EQ(menu_render(p.px.data(), 640, 400), 0);
  EXPECT_EQ(p.px[0], 77);
  menu_key(SC_DOWN, 0);
  EXPECT_EQ(menu_render(p.px.data(), 640, 400), 1);
  EXPECT_EQ(p.px[0], 0);
  Pixels q(600, 400);
  EXPECT_EQ(menu_render(q.px.data(), 600, 400), 1);  // a new size repaints
  EXPECT_EQ(menu_render(q.px.data(), 600, 400), 0);
  menu_message("Stato salvato nello slot 1");
  EXPECT_EQ(menu_render(q.px.data(), 600, 400), 1);
  uint32_t logo[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  menu_set_logo(logo, 2, 2);
  EXPECT_EQ(menu_render(q.px.data(), 600, 400), 1);
  // The logo outlives the test in the menu's state, so it is taken away before the local array
  // goes out of scope.
  menu_set_logo(nullptr, 0, 0);
}

TEST(MenuRender, TabNamesAreDrawnInEnglish) {
  // The strip is centred on the English widths, so the underline of SYSTEM
  // starts where the English names put it.
  fresh(TAB_SYSTEM);
  Lang en(1);
  Pixels p = render(1920, 1080);
  Strip st = strip_of(10.8, 1512, 204);
  Font f = title_font(st.s);
  int x = st.x0;
  for (int i = 0; i < TAB_SYSTEM; ++i) x += text_w_raw(f, tr(menu::tab_names[i])) + st.gap;
  int y_line = 54 + 216 + 5 * st.s / 4 + int(0.6 * 10.8);
  EXPECT_TRUE(p.is(x, y_line, 226, 172, 92, 255));
  EXPECT_TRUE(p.is(x + text_w_raw(f, "SYSTEM") - 1, y_line, 226, 172, 92, 255));
  EXPECT_FALSE(p.is(x + text_w_raw(f, "SYSTEM"), y_line, 226, 172, 92, 255));
  EXPECT_NE(text_w_raw(f, "SYSTEM"), text_w_raw(f, "SISTEMA"));
}

TEST(MenuRender, RowValues) {
  fresh(TAB_SYSTEM);
  auto row = [](int t, const char* label) -> const MenuItem& {
    for (int i = 0; i < menu::tabs[t].count; ++i)
      if (std::strcmp(menu::tabs[t].items[i].label, label) == 0) return menu::tabs[t].items[i];
    ADD_FAILURE() << label;
    return menu::tabs[t].items[0];
  };
  char v[320];
  struct Case {
    int lang, t;
    const char* label;
    std::function<void()> setup;
    const char* want;
  } cases[] = {
      {0, TAB_SYSTEM, "Carica lo stato (F9)", [] { state.slot_choice = 1; }, "vuoto"},
      {0, TAB_SYSTEM, "Salva lo stato (F5)", [] { state.slot_choice = 1; }, "slot 2"},
      {0, TAB_SYSTEM, "Carica lo stato (F9)", [] { state.slot_choice = 1; standin_host().save_state(2); }, "salvato il 03/03 alle 14:07"},
      {0, TAB_SYSTEM, "Salva lo stato (F5)", [] { state.slot_choice = 1; standin_host().save_state(2); }, "slot 2  (sovrascrive)"},
      {1, TAB_SYSTEM, "Salva lo stato (F5)", [] { state.slot_choice = 3; standin_host().save_state(4); }, "slot 4  (overwrites)"},
      {1, TAB_SYSTEM, "Carica lo stato (F9)", [] { state.slot_choice = 0; }, "empty"},
      {0, 2, "Separazione stereo", [] {}, "‹  70%  ›"},
      {0, 0, "Anticipo input (run-ahead)", [] { settings::current.runahead = 2; }, "‹  2  ›"},  // frames, no unit
      {0, TAB_SYSTEM, "Riavvolgimento (secondi, F3)", [] {}, "‹  30 s  ›"},
      {1, 0, "Sincronizzazione verticale", [] {}, "‹  Yes  ›"},
      {0, 0, "Sincronizzazione verticale", [] {}, "‹  Sì  ›"},
      {1, 0, "Filtro", [] { settings::current.filter = 7; }, "‹  Sharp  ›"},  // out of range: the first choice
      {0, TAB_SYSTEM, "Riavvia il gioco", [] {}, ""},
  };
  for (const Case& k : cases) {
    standin_reset();
    settings::current = Settings{};
    Lang l(k.lang);
    k.setup();
    row_value(row(k.t, k.label), v, sizeof v);
    EXPECT_STREQ(v, k.want) << k.label;
  }
}

TEST(MenuRender, BottomLineShowsTheMessageInTheWarmColour) {
  // Counts exact, opaque matches only, so blended glyph edges are left out; hence a loose minimum
  // of 50 for text that is present and a strict 0 for text that is not.
  auto count = [](const Pixels& p, int r, int g, int b) {
    int n = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) n += p.is(x, y, r, g, b, 255);
    return n;
  };
  fresh(0);
  Pixels hint = render(1200, 800);
  EXPECT_GT(count(hint, 150, 162, 198), 50);
  EXPECT_EQ(count(hint, 255, 214, 130), 0);
  menu_message("Premi di nuovo Invio per uscire");
  Pixels m = render(1200, 800);
  EXPECT_GT(count(m, 255, 214, 130), 50);
  EXPECT_EQ(count(m, 150, 162, 198), 0);
}

namespace {

// Colours are 0xAARRGGBB. The split is at w / 2, so a picture 400 wide has columns 0 to 199 in the
// left colour.
StandinPicture solid(const char* name, int w, int h, uint32_t left, uint32_t right) {
  StandinPicture p{name, std::vector<uint32_t>(size_t(w) * h), w, h};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px[size_t(y) * w + x] = x < w / 2 ? left : right;
  return p;
}

}  // namespace

TEST(MenuRender, GalleryCellsShowPicturesAndSkipBadOnes) {
  fresh(5);
  fe.pictures.push_back(solid("01_copertina.jpg", 60, 80, 0xFFFF0000u, 0xFFFF0000u));
  fe.pictures.push_back({"02_broken.jpg", {}, 0, 0});  // does not decode
  // Claims a size it cannot have: refused before any pixel is read.
  fe.pictures.push_back({"03_huge.jpg", std::vector<uint32_t>(4, 0xFF00FF00u), 2000000000, 2000000000});
  fe.pictures.push_back({"04_negative.jpg", std::vector<uint32_t>(4, 0xFF00FF00u), -5, 3});
  Pixels p = render(1920, 1080);
  const double u = 10.8;
  Strip st = strip_of(u, 1512, 204);
  int y_s = 54 + 216 + 5 * st.s / 4 + int(1.9 * u);
  int cx = 204 + int(6 * u);
  int c = (1512 - int(10 * u)) / 6, tw = c - int(2 * u), th = int(1.22 * c) - int(u);
  // Below the replay list: its heading and the line that there is none.
  const int list = int(1.5 * u) + 2 * int(4.2 * u) + int(u);
  int y = y_s + list + int(3 * u);
  EXPECT_TRUE(p.is(cx + tw / 2, y + th / 2, 255, 0, 0, 255));           // the picture, fitted
  EXPECT_TRUE(p.is(cx - int(0.8 * u), y, 240, 196, 110, 255));          // selection frame
  for (int k = 1; k < 4; ++k) {
    EXPECT_TRUE(p.is(cx + k * c + tw / 2, y + th / 2, 6, 8, 20, 255)) << k;  // empty box
    EXPECT_FALSE(p.is(cx + k * c - int(0.8 * u), y, 240, 196, 110, 255)) << k;
  }
}

TEST(MenuRender, ReplayListShowsFourRowsAroundTheChosenOne) {
  fresh(5);
  for (int i = 0; i < 7; ++i) fe.replays.push_back("replay " + std::to_string(i));
  first_selectable();
  for (int i = 0; i < 5; ++i) menu_key(SC_DOWN, 0);
  render(1920, 1080);
  EXPECT_EQ(state.gallery.replay, 5);
  EXPECT_EQ(state.gallery.first_replay, 2);  // rows 3-6 shown, the chosen one the last of them
  for (int i = 0; i < 5; ++i) menu_key(SC_UP, 0);
  render(1920, 1080);
  EXPECT_EQ(state.gallery.first_replay, 0);
}

TEST(MenuRender, GalleryKeepsTheSelectedRowVisible) {
  fresh(5);
  for (int i = 0; i < 13; ++i) fe.pictures.push_back({"p", {}, 0, 0});
  // Index 12 with six per row is grid row 2; Up goes back six to index 6, in row 1. first_row is
  // read after a paint each time, as the scroll follows the selection there.
  state.gallery.selected = 12;
  render(1920, 1080);
  EXPECT_EQ(state.gallery.first_row, 2);  // one grid row fits at this size: the row of picture 13
  menu_key(SC_UP, 0);
  render(1920, 1080);
  EXPECT_EQ(state.gallery.first_row, 1);
}

TEST(MenuRender, FullViewZoomsAndPans) {
  fresh(5);
  fe.pictures.push_back(solid("01_a.png", 400, 300, 0xFFFF0000u, 0xFF0000FFu));  // red | blue
  menu_key(SC_RETURN, 0);
  const int W = 1500, H = 1000;
  const double u = 10.0;
  int ah = H - int(9 * u);
  int cy = ah / 2 + int(2 * u);
  Pixels whole = render(W, H);
  EXPECT_TRUE(whole.is(W / 2 - 20, cy, 255, 0, 0, 255));
  EXPECT_TRUE(whole.is(W / 2 + 20, cy, 0, 0, 255, 255));
  // The first Return opened the picture, this one zooms. Five steps left are enough to reach the
  // end, where pan_x stops at exactly 0.
  menu_key(SC_RETURN, 0);  // zoom in at the centre
  for (int i = 0; i < 5; ++i) menu_key(SC_LEFT, 0);
  Pixels left = render(W, H);
  EXPECT_DOUBLE_EQ(state.gallery.pan_x, 0.0);
  EXPECT_TRUE(left.is(W / 2 + 20, cy, 255, 0, 0, 255));  // panned to the red half
  for (int i = 0; i < 9; ++i) menu_key(SC_RIGHT, 0);
  Pixels right = render(W, H);
  // Even at the right end the zoomed picture is less than twice as wide as the view, so its red
  // half still shows at the left edge while the centre is blue.
  EXPECT_TRUE(right.is(W / 2 - 20, cy, 0, 0, 255, 255));
  // Zoomed, the picture fills the width of the view (x 20 to 1479).
  EXPECT_TRUE(right.is(21, cy, 255, 0, 0, 255));
  EXPECT_FALSE(right.is(19, cy, 255, 0, 0, 255));
}

TEST(MenuRender, CaptionsDropNumbersAndExtensions) {
  struct Case {
    const char* name;
    int max;
    const char* want;
  } cases[] = {
      {"01_copertina.jpg", 127, "copertina"},
      {"10 - manuale_p01.jpg", 127, "manuale p01"},
      {"__retro", 127, "retro"},
      {"1234", 127, ""},
      {"abcdef.png", 3, "abc"},
      {"\xC3\xA8\xC3\xA8.png", 3, "\xC3\xA8"},  // never half a character
  };
  for (const Case& k : cases) {
    char out[160];
    // max counts bytes without the final zero. Each è takes two bytes, so a limit of 3 leaves room
    // for one. Only leading digits and separators go: the 01 in "manuale p01" stays.
    extra_caption(k.name, out, k.max);
    EXPECT_STREQ(out, k.want) << k.name;
  }
}

TEST(MenuRender, ARowListThatDoesNotFitScrollsWithTheSelection) {
  // Only a tiny overlay leaves too little room for the 14 rows of COMANDI.
  fresh(3);
  // 13 is the last of the 14 rows. How many fit is left open here, so the first check only bounds
  // first_row; selecting row 1 then scrolls back just far enough to make it the top row.
  state.selected_row = 13;
  render(30, 200);
  EXPECT_GT(state.first_row, 0);
  EXPECT_LE(state.first_row, 13);
  state.selected_row = 1;
  render(30, 200);
  EXPECT_EQ(state.first_row, 1);
  state.selected_row = 0;
  render(30, 200);
  EXPECT_EQ(state.first_row, 0);
  // At a usual size everything fits and nothing scrolls.
  state.selected_row = 13;
  render(1280, 720);
  EXPECT_EQ(state.first_row, 0);
}
