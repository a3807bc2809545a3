// Presentation of the frame just completed: which game screen shows, the
// game picture (classic or wide, cropped or not, the tribute painting over
// the title screen), the overlay for menu, panels and pause banner, and the
// output through the OpenGL presenter or the SDL renderer.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chipset/display.h"
#include "data/art.h"
#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "frontend/time_control.h"
#include "gl/gl.h"
#include "gl/overlay_rects.h"
#include "machine/machine.h"
#include "menu/input_display.h"
#include "menu/menu.h"
#include "settings/settings.h"

// Rows are packed at the width chosen for the pass, PIC_W or WIDE_W, so row k starts at k * W and
// not at k * GP_MAX_W.
uint32_t gamepix[GP_ROWS * GP_MAX_W];
PresentInfo present_info;

// The look comes from settings_effective(), while present reads crop, widescreen, tribute and
// panels straight from settings::current.
PictureLook picture_look() {
    const Settings& s = *settings_effective();
    PictureLook look;
    look.aspect = s.aspect;
    look.filter = s.filter;
    look.scanlines = s.scanlines;
    look.curvature = s.curvature;
    look.mask = s.mask;
    look.glow = s.glow;
    look.vignette = s.vignette;
    return look;
}

namespace {

constexpr uint32_t BPL_TITLE = 0x782D8;
constexpr uint32_t BPL_SELECT = 0x95DE8;
constexpr uint32_t FIGHTERS = game::FIGHTERS;
constexpr uint32_t SELECT_CURSOR = game::SELECT_CURSOR;
constexpr uint32_t LOGO_FLAG = game::TITLE_FLAGS;
constexpr int FB_PIC_COL = 82;  // the game's 320 pixels start here in the picture
constexpr int WIDE_SIDE = 96;   // picture pixels added on each side

// The game's pause loop: the region it lives in and its code.
constexpr uint32_t PAUSE_AREA = 0x2DB88;
// Only these first bytes are hashed on each test; the far longer search runs when their digest
// changes.
constexpr uint32_t PAUSE_AREA_BYTES = 64;
constexpr uint32_t PAUSE_SEARCH = 0x8FFC;

// R, G, B, A bytes, four to a pixel, kept from pass to pass: an unchanged overlay is shown again
// without being painted.
uint8_t* ovl;
int ovl_w, ovl_h;
bool ovl_blank;  // just allocated (all clear): whatever it shows must be painted again
SDL_Texture* fb_ovl;
int fb_ovl_w, fb_ovl_h;
// What the overlay showed at the last pass; present compares these with the new values to decide
// what to repaint.
int was_menu, was_banner;
uint32_t was_notice;
// A digest of the input display last painted (0 when it was off).
uint64_t was_inputs;
uint32_t input_words[TC_INPUT_HISTORY][2];
int input_frames;
// Digest of the pause area at the last search; pause_reset puts the 1 back so that the next test
// searches afresh.
uint32_t hash = 1;
// Address where the pause code was found, 0 when it was not.
uint32_t ret;
// -1 means the environment has not been read yet; pause_test then stores 0 or 1.
int env_fake_pause = -1, env_dbg_pause = -1;

uint32_t fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

// Bytes 2, 3, 8, 9 and 12 are not compared, so they may differ between copies of the code.
bool strict_at(const uint8_t* c) {
    return c[0] == 0x10 && c[1] == 0x3A && c[4] == 0x0C && c[5] == 0x00 && c[6] == 0x00 && c[7] == 0xBF &&
           c[10] == 0x0C && c[11] == 0x00 && c[13] == 0xE6;
}
// The first half of strict_at's pattern, tried only when the strict search finds nothing.
bool loose_at(const uint8_t* c) {
    return c[0] == 0x10 && c[1] == 0x3A && c[4] == 0x0C && c[5] == 0x00 && c[6] == 0x00 && c[7] == 0xBF;
}

// Returns the first match. Steps of two suffice because 68000 instructions lie at even addresses,
// and 0 can stand for "not found" because results start at PAUSE_AREA.
uint32_t search(bool (*match)(const uint8_t*)) {
    for (uint32_t j = 0; j < PAUSE_SEARCH; j += 2)
        if (match(game_memory() + PAUSE_AREA + j)) return PAUSE_AREA + j;
    return 0;
}

// With neither output available the size stays 0 x 0, which overlay_fit refuses, so no overlay is
// painted.
void output_size(int* w, int* h) {
    *w = *h = 0;
    if (frontend::runner.use_gl) SDL_GL_GetDrawableSize(frontend::runner.window, w, h);
    else if (frontend::runner.fallback_renderer) SDL_GetRendererOutputSize(frontend::runner.fallback_renderer, w, h);
}

// The overlay buffer, exactly w x h; menu and panels redraw into a new one.
bool overlay_fit(int w, int h) {
    if (ovl && ovl_w == w && ovl_h == h) return true;
    std::free(ovl);
    ovl = nullptr;
    // The size is cleared along with the pointer, so a refused size or a failed allocation leaves
    // no stale dimensions behind.
    ovl_w = ovl_h = 0;
    if (w <= 0 || h <= 0) return false;
    ovl = static_cast<uint8_t*>(std::calloc(size_t(w) * size_t(h), 4));
    if (!ovl) return false;
    ovl_w = w;
    ovl_h = h;
    ovl_blank = true;
    // Menu and panels repaint only when something of theirs changed; without these calls they
    // could leave the new buffer empty.
    menu_invalidate();
    panels_invalidate();
    return true;
}

// The overlay for the SDL renderer: a texture in the window's own channel
// order (so the software renderer blends it with its fast path), refreshed
// and blended only in the rectangles where the overlay has content.
uint32_t* fb_ovl_argb;
// Kept between passes, since an unchanged overlay is still blended from the same rectangles.
OverlayRects fb_ovl_rects;

// Makes the texture and its staging copy together. On failure the stored size is 0 x 0, so the
// next pass with an overlay tries again.
bool fallback_overlay_fit(int w, int h) {
    if (fb_ovl && fb_ovl_w == w && fb_ovl_h == h) return true;
    if (fb_ovl) SDL_DestroyTexture(fb_ovl);
    std::free(fb_ovl_argb);
    fb_ovl_argb = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    fb_ovl = fb_ovl_argb ? SDL_CreateTexture(frontend::runner.fallback_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    fb_ovl_w = fb_ovl ? w : 0;
    fb_ovl_h = fb_ovl ? h : 0;
    if (!fb_ovl) return false;
    SDL_SetTextureBlendMode(fb_ovl, SDL_BLENDMODE_BLEND);
    return true;
}

// The overlay's R, G, B, A bytes as 0xAARRGGBB words, in its content rectangles.
void fallback_overlay_upload(int w) {
    for (int i = 0; i < fb_ovl_rects.count; ++i) {
        const OverlayRect& r = fb_ovl_rects.rect[i];
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint8_t* src = ovl + (size_t(y) * size_t(w) + size_t(r.x)) * 4;
            uint32_t* dst = fb_ovl_argb + size_t(y) * size_t(w) + size_t(r.x);
            // Bytes 10 20 30 FF (hex) become the word 0xFF102030.
            for (int x = 0; x < r.w; ++x, src += 4)
                dst[x] = uint32_t(src[3]) << 24 | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
        }
        const SDL_Rect rect{r.x, r.y, r.w, r.h};
        // The source pointer starts at the rectangle's corner, but the pitch is that of a full
        // overlay row, because the staging copy is laid out at the window's width.
        SDL_UpdateTexture(fb_ovl, &rect, fb_ovl_argb + size_t(r.y) * size_t(w) + size_t(r.x), w * 4);
    }
}

void output_fallback(int W, const SDL_Rect& dst, bool with_overlay, int changed, int w, int h) {
    SDL_UpdateTexture(frontend::runner.fallback_texture, nullptr, gamepix, W * 4);
    SDL_SetRenderDrawColor(frontend::runner.fallback_renderer, 0, 0, 0, 255);
    SDL_RenderClear(frontend::runner.fallback_renderer);
    SDL_RenderCopy(frontend::runner.fallback_renderer, frontend::runner.fallback_texture, nullptr, &dst);
    if (with_overlay) {
        // Must be worked out before fallback_overlay_fit, which stores the new size. A new texture
        // needs an upload even when the overlay itself did not change.
        const bool fresh = !fb_ovl || fb_ovl_w != w || fb_ovl_h != h;
        if (fallback_overlay_fit(w, h) && (fresh || changed)) {
            overlay_find_rects(ovl, w, h, &fb_ovl_rects);
            fallback_overlay_upload(w);
        }
        if (fb_ovl)
            for (int i = 0; i < fb_ovl_rects.count; ++i) {
                const OverlayRect& r = fb_ovl_rects.rect[i];
                const SDL_Rect rect{r.x, r.y, r.w, r.h};
                SDL_RenderCopy(frontend::runner.fallback_renderer, fb_ovl, &rect, &rect);
            }
    }
    // The shot is read before SDL_RenderPresent, after which the back buffer's content is no
    // longer defined.
    if (gl_shot_path) shot_from_renderer();
    SDL_RenderPresent(frontend::runner.fallback_renderer);
}

}  // namespace

// Title and selection are told apart by the first bitplane pointer in the copper list, and only
// while the machine reports the game resident.
int screen_title() {
    return machine_game_resident(fe_machine()) && chipset_cop1_bpl1pt() == BPL_TITLE;
}
int screen_select() {
    return machine_game_resident(fe_machine()) && chipset_cop1_bpl1pt() == BPL_SELECT;
}
// Both fighter bytes must be valid indices, 0 to 11; present relies on this when it passes them to
// the panels unchecked.
int screen_match() {
    return !machine_game_resident(fe_machine()) && frontend::runner.title_reached &&
           game_memory()[FIGHTERS] <= 11 && game_memory()[FIGHTERS + 1] <= 11;
}

// Fills H rows of W pixels from picture row r0 on. Each row is chosen by itself, so one wide
// picture can mix wide and classic rows.
void build_gamepix(uint32_t* out, int W, int r0, int H) {
    for (int k = 0; k < H; ++k) {
        const int r = r0 + k;
        const uint32_t* src =
            machine_picture(fe_machine()).pixels + size_t(r) * FB_COLS + FB_PIC_COL;
        uint32_t* row = out + size_t(k) * size_t(W);
        if (W == PIC_W) {
            std::memcpy(row, src, PIC_W * 4);
            continue;
        }
        // This row has no wide version: the classic pixels go in the middle between two black
        // sides.
        if (machine_picture(fe_machine()).wide_rows[r] == 0) {
            std::memset(row, 0, WIDE_SIDE * 4);
            std::memset(row + WIDE_SIDE + PIC_W, 0, WIDE_SIDE * 4);
            std::memcpy(row + WIDE_SIDE, src, PIC_W * 4);
            continue;
        }
        const uint32_t* wide = machine_picture(fe_machine()).wide + size_t(r) * WS_COLS;
        // The wide source has half the output's columns, so each pixel is written twice: wide[5]
        // fills columns 10 and 11.
        for (int i = 0; i < WIDE_W / 2; ++i) row[2 * i] = row[2 * i + 1] = wide[i];
        // A value of 1 puts the classic pixels back over the middle, leaving the wide ones at the
        // sides; other nonzero values keep the wide row whole.
        if (machine_picture(fe_machine()).wide_rows[r] == 1)
            std::memcpy(row + WIDE_SIDE, src, PIC_W * 4);
    }
}

// Expects an uncropped picture PIC_W wide, the only kind present passes: the row numbers and the
// stride depend on it.
void paint_tribute(uint32_t* pix) {
    for (int y = 18; y <= 273; ++y) {
        uint32_t* row = pix + size_t(y) * PIC_W;
        const uint8_t* src = tribute_px + size_t(y - 18) * TRIBUTE_W;
        for (int x = 0; x < TRIBUTE_W; ++x) {
            // Down to row 233 the tribute replaces the picture; from 234 to 273 it fills only
            // where the game's pixel is black, so what the game draws there stays visible. The
            // left pixel of each pair decides for both.
            const uint32_t c = tribute_pal[src[x] & 31];
            if (y <= 233 || (row[2 * x] & 0xFFFFFF) == 0) row[2 * x] = row[2 * x + 1] = c;
        }
    }
    // The captured logo goes on last, over the tribute, at columns 52 to 219 and rows 78 to 123.
    // Its top byte marks the pixels to copy and is dropped from the result.
    if ((game_memory()[LOGO_FLAG] & 1) && frontend::runner.captured_title_logo) {
        for (int j = 0; j < 46; ++j)
            for (int i = 0; i < 168; ++i) {
                const uint32_t p = frontend::runner.captured_title_logo[j * 168 + i];
                if (p >> 24) pix[size_t(78 + j) * PIC_W + size_t(52 + i)] = p & 0xFFFFFF;
            }
    }
}

void pause_reset() {
    hash = 1;
    ret = 0;
    env_fake_pause = env_dbg_pause = -1;
}

uint32_t pause_ret() { return ret; }

// The game counts as paused when the long word on top of the stack equals the address of the pause
// code found in memory. The address is searched again only when the hashed area changes.
int pause_test() {
    if (env_fake_pause < 0) {
        env_fake_pause = std::getenv("KV_FAKEPAUSE") ? 1 : 0;
        env_dbg_pause = std::getenv("KV_DBGPAUSE") ? 1 : 0;
    }
    const uint32_t h = fnv1a(game_memory() + PAUSE_AREA, PAUSE_AREA_BYTES);
    if (h != hash) {
        hash = h;
        ret = search(strict_at);
        if (!ret) ret = search(loose_at);
    }
    if (!ret) return 0;
    const uint32_t sp = cpu::regs().a[7];
    // The sum is made in 64 bits because a stack pointer near the top of the range would wrap:
    // 0xFFFFFFFE + 4 is 2 in 32 bits and would pass the test.
    if (uint64_t(sp) + 4 > CHIP_SIZE) return 0;
    // The forced pause still needs the code to be found and the stack pointer to lie in chip
    // memory.
    if (env_fake_pause) return 1;
    // The 68000 stores long words high byte first.
    const uint32_t r = uint32_t(game_memory()[sp]) << 24 | uint32_t(game_memory()[sp + 1]) << 16 |
                       uint32_t(game_memory()[sp + 2]) << 8 | game_memory()[sp + 3];
    if (env_dbg_pause)
        std::fprintf(stderr, "[pausa] ret=%06x sp=%06x r=%06x pc=%06x\n", ret, sp, r,
                     cpu::regs().pc);
    return r == ret;
}

// Chooses the picture's shape, builds it, lays it out in the window, repaints the overlay if
// needed and outputs both. It runs on passes without a new frame too, so it must work from the
// last picture.
void present() {
    int w, h;
    output_size(&w, &h);
    fe_extras_view(w, h);

    // Screens, widescreen, crop.
    const int match = screen_match();
    const int wide_wanted = match && settings::current.widescreen && frontend::runner.use_gl;
    machine_set_widescreen(wide_wanted ? 48 : 0);
    // Asking for widescreen is not enough: the picture is wide only once at least one of its rows
    // has wide data, otherwise it keeps the classic width.
    int W = PIC_W;
    if (wide_wanted) {
        for (int r = 0; r < FB_ROWS; ++r)
            if (machine_picture(fe_machine()).wide_rows[r]) {
                W = WIDE_W;
                break;
            }
    }
    const int crop = settings::current.crop && match && frontend::runner.use_gl;
    const int r0 = crop ? CROP_ROW : 0;
    const int H = crop ? CROP_ROWS : GP_ROWS;
    // Tested after W is settled, since paint_tribute needs the full classic picture.
    const int tribute = !crop && settings::current.tribute && W == PIC_W && screen_title();

    build_gamepix(gamepix, W, r0, H);
    if (tribute) paint_tribute(gamepix);

    const PictureLook look = picture_look();
    int x = 0, y = 0, dw = 0, dh = 0;
    gl_layout(look, w, h, W, H, &x, &y, &dw, &dh);

    // Fighters for the side panels.
    int left = -1, right = -1;
    if (frontend::runner.title_reached) {
        if (screen_select()) {
            // A cursor past 11 names no fighter, so the panel gets -1.
            left = game_memory()[SELECT_CURSOR] <= 11 ? game_memory()[SELECT_CURSOR] : -1;
        } else if (match) {
            left = game_memory()[FIGHTERS];
            right = game_memory()[FIGHTERS + 1];
        }
    }

    // Overlay.
    const int menu = menu_is_open() ? 1 : 0;
    int fit = 0, banner = 0;
    uint32_t notice_id = 0;
    const char* notice = nullptr;
    if (!menu) {
        // Panels need a left margin of at least a twelfth of the window: with w = 1200, x must be
        // 100 or more.
        fit = settings::current.panels && w > 0 && x >= w / 12;
        if (match) banner = pause_test();
        notice = fe_notice_now(&notice_id);
    }
    // A banner that goes away is erased only by repainting the panels beneath it.
    if (banner != was_banner) panels_invalidate();
    // The input display repaints the overlay only when what it shows changed.
    uint64_t inputs = 0;
    if (!menu && tc_input_display_on) {
        input_frames = tc_input_history(input_words, TC_INPUT_HISTORY);
        // An FNV-style digest of the frame count and both pad words. The low bit is forced on
        // below, so that a display that is on never gives 0, the value for off.
        inputs = 1469598103934665603ull ^ uint64_t(input_frames);
        for (int i = 0; i < input_frames; ++i)
            inputs = (inputs ^ (uint64_t(input_words[i][0]) | uint64_t(input_words[i][1]) << 32)) * 1099511628211ull;
        inputs |= 1;
    }
    // The online status line is one more thing shown over the picture.
    const char* net_line = menu ? nullptr : online_status_line();
    if (net_line) {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const char* p = net_line; *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
        // Folded into the same digest, so a new text repaints the overlay as new input does; the
        // low bit again keeps it from being 0.
        inputs = (inputs * 31 + h) | 1;
    }
    const bool inputs_changed = inputs != was_inputs;
    if (inputs_changed) panels_invalidate();
    // A notice that comes, changes or goes repaints the whole overlay.
    const bool notice_changed = notice_id != was_notice;
    if (notice_changed) panels_invalidate();
    int changed = 0;
    bool use_ovl = false;
    // Nothing to show: the buffer is left alone and the remembered state cleared, so whatever
    // comes next counts as a change.
    if (!menu && !fit && !banner && !notice && !inputs) {
        was_menu = was_banner = 0;
        was_notice = 0;
        was_inputs = 0;
    } else if (overlay_fit(w, h)) {
        if (menu) {
            // On opening, the buffer still holds panels or a banner, so the menu has to paint
            // itself whole.
            if (!was_menu) menu_invalidate();
            changed = menu_render(ovl, w, h);
        } else {
            if (was_menu) panels_invalidate();
            if (fit) {
                changed = panels_render(ovl, w, h, x, x + dw, left, right);
                if (changed && inputs && tc_input_display_on)
                    input_display_draw(ovl, w, h, input_words, input_frames, x, x + dw, y, y + dh, 1);
                if (changed && net_line) status_line_draw(ovl, w, h, x, x + dw, y, y + dh, net_line);
                if (banner) {
                    // When the panels were not repainted and the banner was already there, the
                    // buffer still carries it.
                    if (changed || was_banner != 1) {
                        pause_banner(ovl, w, h, x, x + dw, y, y + dh);
                        changed = 1;
                    } else {
                        changed = 0;
                    }
                }
            } else if (banner == was_banner && !was_menu && !notice_changed && !ovl_blank && !inputs_changed) {
                // The buffer is kept only if nothing differs from the last pass; ovl_blank covers
                // a resize, where the content is the same but the new buffer is empty.
                changed = 0;
            } else {
                // Without panels nothing else repaints the background, so old text and banners are
                // wiped first.
                std::memset(ovl, 0, size_t(w) * size_t(h) * 4);
                if (inputs && tc_input_display_on)
                    input_display_draw(ovl, w, h, input_words, input_frames, x, x + dw, y, y + dh, 0);
                if (net_line) status_line_draw(ovl, w, h, x, x + dw, y, y + dh, net_line);
                if (banner) pause_banner(ovl, w, h, x, x + dw, y, y + dh);
                changed = 1;
            }
            if (notice && changed) notice_draw(ovl, w, h, x, x + dw, y, y + dh, notice);
        }
        was_menu = menu;
        was_banner = banner;
        was_notice = notice_id;
        was_inputs = inputs;
        use_ovl = true;
        ovl_blank = false;
    }

    // Filled in before the window test, so the figures are there for a run without a window too.
    present_info = PresentInfo{w, h, W, H, r0, x, y, dw, dh, tribute, banner, fit, use_ovl ? 1 : 0, notice ? 1 : 0};

    // Output (nothing to show without a window).
    if (!frontend::runner.window) return;
    if (frontend::runner.use_gl) {
        // The overlay must be exactly the drawable's size, which the presenter
        // reads again: a size that moved meanwhile shows no overlay this frame
        // and a repainted one the next.
        int now_w = 0, now_h = 0;
        output_size(&now_w, &now_h);
        if (use_ovl && (now_w != w || now_h != h)) {
            use_ovl = false;
            // Frees the buffer, so the next pass allocates it at the new size and paints it all.
            overlay_fit(0, 0);
        }
        gl_present(look, gamepix, W, H, W, H, use_ovl ? ovl : nullptr, changed);
    } else if (frontend::runner.fallback_renderer && frontend::runner.fallback_texture) {
        output_fallback(W, SDL_Rect{x, y, dw, dh}, use_ovl, changed, w, h);
    }
}
