// PNG renders of everything the overlay paints, composed over a stand-in
// game picture, for looking at:  test_menu --shots DIR
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/art.h"
#include "standin_host.h"
#include "frontend/frontend.h"
#include "lang/lang.h"
#include "menu/input_display.h"
#include "profile/game_profile.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "menu_test.h"
#include "settings/settings.h"

using menu::state;

namespace {

std::string out_dir;
// Counts the files really written; the exit status depends on it.
int written = 0;

// The overlay laid over a plain stand-in picture, as the presenter blends it.
void save(const char* name, const Pixels& ov) {
  std::vector<uint8_t> rgb(size_t(ov.w) * ov.h * 3);
  for (int y = 0; y < ov.h; ++y)
    for (int x = 0; x < ov.w; ++x) {
      const uint8_t* o = ov.at(x, y);
      int bg[3] = {40 + 60 * x / ov.w, 70 + 50 * y / ov.h, 60};
      // Squares of 32 pixels make translucent parts of the overlay easy to see. The brightest
      // green is about 139, so the added 20 cannot overflow.
      if (((x / 32) + (y / 32)) & 1) bg[1] += 20;
      uint8_t* d = &rgb[(size_t(y) * ov.w + x) * 3];
      // Straight alpha: the overlay's colour is not yet multiplied by it. An overlay value of 200
      // at alpha 128 over a background of 60 gives (25600 + 7620) / 255 = 130.
      for (int k = 0; k < 3; ++k) d[k] = uint8_t((o[k] * o[3] + bg[k] * (255 - o[3])) / 255);
    }
  std::string path = out_dir + "/" + name + ".png";
  if (stbi_write_png(path.c_str(), ov.w, ov.h, 3, rgb.data(), ov.w * 3)) {
    std::printf("%s\n", path.c_str());
    ++written;
  }
}

// The kind picks the drawing: 0 a gradient, 1 a checkerboard, anything else rings. The pixel count
// always matches the size reported, unlike the undecodable picture added by hand later.
StandinPicture pattern(const char* name, int w, int h, int kind) {
  StandinPicture p{name, std::vector<uint32_t>(size_t(w) * h), w, h};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t r, g, b;
      if (kind == 0) {  // diagonal gradient
        r = uint32_t(255 * x / w);
        g = uint32_t(255 * y / h);
        b = 160;
      } else if (kind == 1) {  // checkerboard
        bool on = ((x / 40) + (y / 40)) & 1;
        r = on ? 230 : 30;
        g = on ? 200 : 40;
        b = on ? 90 : 120;
      } else {  // rings
        double d = std::hypot(x - w / 2.0, y - h / 2.0);
        // The sine keeps this between 1 and 255, so the channel never spills into its neighbour
        // when packed.
        r = uint32_t(128 + 127 * std::sin(d / 9));
        g = 60;
        b = uint32_t(128 + 127 * std::cos(d / 13));
      }
      p.px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

// Each shot gets a new blank buffer, so the menu is invalidated first to have it painted in full.
Pixels menu_shot(int w, int h) {
  Pixels p(w, h);
  menu_invalidate();
  menu_render(p.px.data(), w, h);
  return p;
}

}  // namespace

int write_shots(const char* dir) {
  out_dir = dir;
  standin_reset();
  settings::current = Settings{};
  // The menu logo as the runner makes it from the embedded wordmark.
  int lw = 0, lh = 0, comp = 0;
  unsigned char* rgba = stbi_load_from_memory(art_logo, int(art_logo_size), &lw, &lh, &comp, 4);
  // The decoder gives bytes in the order R, G, B, A, while the menu takes words with alpha on top:
  // bytes 10 20 30 FF become 0xFF102030. The copy is complete before the decoded image is freed.
  std::vector<uint32_t> logo(size_t(lw) * lh);
  for (size_t i = 0; i < logo.size(); ++i)
    logo[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 |
              rgba[i * 4 + 2];
  stbi_image_free(rgba);
  menu_set_logo(logo.data(), lw, lh);

  standin_host().save_state(2);  // slot 2 holds a save
  const char* lang_names[2] = {"it", "en"};
  for (int lang = 0; lang < 2; ++lang) {
    // The previous language comes back at the end of each turn.
    Lang l(lang);
    for (int t = 0; t < MENU_TABS; ++t) {
      reopen_menu(t);
      if (t == 6) {
        state.slot_choice = 1;
        menu_key(SC_DOWN, 0);
      }
      char name[64];
      std::snprintf(name, sizeof name, "menu_%d_%s_%s", t + 1, menu::tab_names[t], lang_names[lang]);
      save(name, menu_shot(1280, 720));
    }
  }
  reopen_menu(0);
  menu_message("Stato salvato nello slot 2");
  save("menu_message_it", menu_shot(1280, 720));
  save("menu_narrow_it", menu_shot(360, 640));

  // The tribute logo in the header, built as the runner builds it.
  std::vector<uint32_t> trib(320 * 138);
  for (int y = 0; y < 138; ++y)
    for (int x = 0; x < 320; ++x) {
      // Alpha fades over 16 pixels at the left, right and bottom edges. At x = 8 it is 127, at x =
      // 319 it is 0. The bottom factor multiplies the side one, so the lower corners fade both
      // ways; the top edge stays hard.
      double a = 255;
      if (x < 16) a = x * 255.0 / 16;
      if (x > 303) a = (319 - x) * 255.0 / 16;
      if (y > 122) a *= (137 - y) / 16.0;
      // The palette entry's top byte is masked off so that the computed alpha can take its place.
      trib[size_t(y) * 320 + x] = uint32_t(int(a)) << 24 | (tribute_pal[tribute_px[y * 320 + x]] & 0xFFFFFF);
    }
  menu_set_logo(trib.data(), 320, 138);
  reopen_menu(1);
  save("menu_tribute_logo", menu_shot(1280, 720));
  menu_set_logo(logo.data(), lw, lh);

  const char* names[] = {"01_copertina.jpg", "02_retro.jpg", "03_disco.png", "10_manuale_p01.jpg",
                         "10_manuale_p02.jpg", "10_manuale_p03.jpg", "11_poster_grande.jpg", "12_adesivi.png"};
  for (int i = 0; i < 8; ++i) {
    // Pictures 1, 4 and 7 are landscape and the others portrait, so the grid shows both shapes.
    // The same remainder picks the pattern.
    int w = i % 3 == 1 ? 900 : 600, h = i % 3 == 1 ? 600 : 850;
    fe.pictures.push_back(pattern(names[i], w, h, i % 3));
  }
  fe.pictures.push_back({"13_rotta.jpg", {}, 0, 0});  // one that does not decode
  reopen_menu(5);
  // Set after reopen_menu, which puts the selection back to 0.
  state.gallery.selected = 3;
  save("gallery_grid", menu_shot(1280, 720));
  // These shots build on one another: the first Return opens the selected picture, the second
  // zooms it, and the arrows then move the view. Leaving out a key changes all the shots after it.
  menu_key(SC_RETURN, 0);
  save("gallery_full", menu_shot(1280, 720));
  menu_key(SC_RETURN, 0);
  menu_key(SC_RIGHT, 0);
  menu_key(SC_DOWN, 0);
  save("gallery_zoom", menu_shot(1280, 720));
  if (state.open) menu_toggle();

  // Panels at full HD with the 4:3 picture in the middle.
  std::vector<uint32_t> port(114 * 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 114; ++x) {
      double d = std::hypot(x - 40.0, y - 40.0);
      // The left 14 columns fade in from alpha 0; at x = 7 it is 127.
      uint32_t a = x < 14 ? uint32_t(255 * x / 14) : 255;
      // The row number is added to the blue byte alone: 0x70 + 95 is 207, so it never carries into
      // green.
      port[size_t(y) * 114 + x] = a << 24 | (d < 30 ? 0xE0A070u : 0x304070u + uint32_t(y));
    }
  for (int k = 0; k < 12; ++k) panels_set_art(k, port.data(), 114, 96, nullptr, 0, 0);
  for (int lang = 0; lang < 2; ++lang) {
    Lang l(lang);
    Pixels two(1920, 1080), none(1920, 1080);
    panels_invalidate();
    // The picture spans x 240 to 1680, 1440 pixels wide for a height of 1080, which is 4:3. The
    // last two arguments choose the left and right panels' characters, -1 meaning none.
    panels_render(two.px.data(), 1920, 1080, 240, 1680, 0, 6);
    save(lang ? "panels_two_en" : "panels_two_it", two);
    panels_invalidate();
    panels_render(none.px.data(), 1920, 1080, 240, 1680, -1, -1);
    save(lang ? "panels_none_en" : "panels_none_it", none);
  }
  Pixels wide(2560, 1080);
  panels_invalidate();
  // The same 1440 pixel picture, now with margins of 560 on both sides.
  panels_render(wide.px.data(), 2560, 1080, 560, 2000, 9, -1);
  save("panels_select_wide", wide);
  // The input display over the panels and, without them, over the picture:
  // a short combination by player 1, player 2 holding back and tapping.
  {
    uint32_t words[INPUT_DISPLAY_FRAMES][2] = {};
    const uint32_t p1[] = {PAD_RED,  PAD_RED, PAD_RIGHT, PAD_RIGHT | PAD_DOWN, PAD_DOWN, PAD_DOWN, 0,
                           PAD_BLUE | PAD_GREEN, PAD_YELLOW, PAD_REVERSE | PAD_FORWARD, PAD_PLAY, PAD_LEFT | PAD_UP};
    for (int i = 0; i < INPUT_DISPLAY_FRAMES; ++i) {
      // Each of the 12 steps lasts three frames, so the combination repeats after 36. Player 1 is
      // in column 1 and player 2 in column 0, whose red button is down for frames 6 to 8 only.
      words[i][1] = p1[(i / 3) % 12];
      words[i][0] = i < 6 ? PAD_LEFT : i < 9 ? PAD_LEFT | PAD_RED : PAD_LEFT;
    }
    Pixels beside(1920, 1080), over(1280, 720);
    panels_invalidate();
    panels_render(beside.px.data(), 1920, 1080, 240, 1680, 0, 6);
    // Drawn after the panels into the same buffer, so that it lies on top of them.
    input_display_draw(beside.px.data(), 1920, 1080, words, INPUT_DISPLAY_FRAMES, 240, 1680, 0, 1080, 1);
    save("input_display", beside);
    input_display_draw(over.px.data(), 1280, 720, words, INPUT_DISPLAY_FRAMES, 160, 1120, 0, 720, 0);
    save("input_display_over", over);
  }
  Pixels pause(1920, 1080);
  pause_banner(pause.px.data(), 1920, 1080, 240, 1680, 0, 1080);
  save("pause_it", pause);
  {
    Lang l(1);
    Pixels pe(1280, 720);
    pause_banner(pe.px.data(), 1280, 720, 160, 1120, 0, 720);
    save("pause_en", pe);
  }
  // The icon as a system shows it: box-averaged to 16 and 32 pixels, each
  // then enlarged eight and four times (nearest) beside the full size.
  {
    int iw = 0, ih = 0, ic = 0;
    unsigned char* icon = stbi_load_from_memory(art_icon, int(art_icon_size), &iw, &ih, &ic, 4);
    if (icon && iw == 256 && ih == 256) {
      // Two 128 pixel enlargements and the 256 pixel original, with 10 pixels before, between and
      // after them: they start at x = 10, 148 and 286.
      Pixels sheet(128 + 128 + 256 + 40, 256 + 20);
      int x0 = 10;
      for (int n : {16, 32}) {
        // For 16 a block of 16 by 16 source pixels becomes one, enlarged 8 times; for 32 the block
        // is 8 by 8 and the enlargement 4. Both come out 128 pixels wide.
        int f = 256 / n, zoom = 128 / n;
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x) {
            int acc[4] = {};
            for (int j = 0; j < f; ++j)
              for (int i = 0; i < f; ++i)
              {
                const unsigned char* q = &icon[((size_t(y * f + j) * 256) + size_t(x * f + i)) * 4];
                for (int k = 0; k < 3; ++k) acc[k] += q[k] * q[3];  // colour weighted by alpha
                acc[3] += q[3];
              }
            // Alpha is averaged over the whole block, but colour is divided by the alpha sum, so
            // clear pixels do not darken the edges. The test of a below also keeps an entirely
            // clear block from dividing by zero.
            int a = acc[3] / (f * f);
            for (int j = 0; j < zoom; ++j)
              for (int i = 0; i < zoom; ++i)
                if (a)
                  put(sheet.canvas(), x0 + x * zoom + i, 10 + y * zoom + j, acc[0] / acc[3], acc[1] / acc[3],
                      acc[2] / acc[3], a);
          }
        x0 += 128 + 10;
      }
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          const unsigned char* q = &icon[(size_t(y) * 256 + x) * 4];
          put(sheet.canvas(), x0 + x, 10 + y, q[0], q[1], q[2], q[3]);
        }
      save("icon_16_32_256", sheet);
    }
    stbi_image_free(icon);
  }
  // One written picture is enough for success; a name missing from the printed list shows which
  // one failed.
  return written > 0 ? 0 : 1;
}
