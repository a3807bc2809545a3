// The short message over the picture: one line in a dark box with a gold
// edge, low in the game picture, sized from the picture so it reads the
// same in a small window and in full screen.
#include <algorithm>

#include "menu/draw.h"
#include "menu/menu.h"

namespace {

// The body font at size, made smaller (never below smallest) while text is
// wider than width; tw gets the text's width in it.
Font body_font_fitting(const char* text, int size, int smallest, int width, int& tw) {
    Font f = body_font(size);
    tw = text_w_raw(f, text);
    while (tw > width && f.height > smallest + 2) {
        f = body_font(std::max(smallest, f.height * 9 / 10));
        tw = text_w_raw(f, text);
    }
    return f;
}

}  // namespace

void notice_draw(uint8_t* pixels, int W, int H, int x0, int x1, int y0, int y1, const char* text) {
    if (!pixels || W <= 0 || H <= 0 || !text || !*text) return;
    const int pw = x1 - x0, ph = y1 - y0;
    if (pw <= 0 || ph <= 0) return;
    fonts_init();
    Canvas c{pixels, W, H};
    const int unit = std::max(1, std::min(pw, ph * 4 / 3) / 100);
    // A text wider than the picture gets a smaller font, down to 10 pixels.
    int tw = 0;
    const Font f = body_font_fitting(text, std::max(12, unit * 4), 10, pw - 6 * unit, tw);
    const int pad = std::max(4, unit * 2);
    const int bw = std::min(pw, tw + 2 * pad), bh = f.height + pad;
    const int bx = x0 + (pw - bw) / 2;
    const int by = std::max(y0, y1 - bh - ph / 12);
    fill_rect(c, bx, by, bw, bh, 8, 10, 26, 215);
    const int edge = std::max(1, unit / 3);
    fill_rect(c, bx, by, bw, edge, 214, 158, 82, 255);
    fill_rect(c, bx, by + bh - edge, bw, edge, 214, 158, 82, 255);
    text_raw(c, f, bx + (bw - tw) / 2, by + pad / 2, text, 0, 240, 236, 228);
}

void status_line_draw(uint8_t* pixels, int W, int H, int x0, int x1, int y0, int y1,
                      const char* text) {
    if (!pixels || W <= 0 || H <= 0 || !text || !*text) return;
    const int pw = x1 - x0, ph = y1 - y0;
    if (pw <= 0 || ph <= 0) return;
    fonts_init();
    Canvas c{pixels, W, H};
    const int unit = std::max(1, std::min(pw, ph * 4 / 3) / 100);
    int tw = 0;
    const Font f = body_font_fitting(text, std::max(10, unit * 5 / 2), 8, pw - 4 * unit, tw);
    const int pad = std::max(2, unit);
    const int bw = std::min(pw, tw + 2 * pad), bh = f.height + pad;
    const int bx = x0 + pad, by = std::max(0, y0) + pad;
    fill_rect(c, bx, by, bw, bh, 4, 6, 16, 190);
    fill_rect(c, bx, by, std::max(1, unit / 3), bh, 90, 200, 140, 255);
    text_raw(c, f, bx + pad, by + pad / 2, text, 0, 200, 236, 210);
}
