#pragma once
// Software drawing into the overlay image: blending, UTF-8, text in the two
// embedded fonts (plain and three decorated title styles), paragraphs, scaled
// pictures and the decorative frame of the panels and the pause banner.
#include <cstdint>

struct stbtt_fontinfo;

// The drawing target: RGBA bytes, straight alpha, rows without gaps.
struct Canvas {
  uint8_t* px;
  int w;
  int h;
};

// A font at one pixel size (the em size). Made on demand, not kept.
struct Font {
  const stbtt_fontinfo* info;
  float scale;  // pixel size / units per em
  int ascent;   // baseline below the line top
  int height;   // line height
};

extern stbtt_fontinfo f_body;   // ordinary text
extern stbtt_fontinfo f_title;  // headings, numbers, large buttons
extern int fonts_ok;

// Makes f_body and f_title from the embedded fonts (once).
void fonts_init();
void font(Font& out, const stbtt_fontinfo* info, int px);
// Shorthands for font(out, &f_body / &f_title, px); they call fonts_init.
Font body_font(int px);
Font title_font(int px);

// Blends one pixel over the canvas ("over" on straight alpha, integer maths).
void put(const Canvas& c, int x, int y, int r, int g, int b, int a);

// n / d in integers for the blend (n below 2^17, d 1-255), by reciprocal.
int blend_div(int n, int d);

// Reads one UTF-8 sequence at *p and advances *p; never passes the NUL.
uint32_t utf8_next(const char** p);

// Width of the translated text in pixels.
int text_w(const Font& f, const char* s);
// Draws one translated line with its box's top left at (x, y); the baseline
// lies at y + ascent. style 0 plain in (r, g, b); 1 fire, 2 red, 3 blue title
// styles (the colour is then ignored). Returns the width.
int text(const Canvas& c, const Font& f, int x, int y, const char* s, int style, int r, int g, int b);
// The same without translating (for texts already translated or built).
int text_w_raw(const Font& f, const char* s);
int text_raw(const Canvas& c, const Font& f, int x, int y, const char* s, int style, int r, int g, int b);
// Draws the translated text as a paragraph of lines at most max_w wide, one
// font height apart, none of whose bottom passes max_y. Returns the y below
// the last line drawn.
int wrap(const Canvas& c, const Font& f, int x, int y, const char* s, int max_w, int max_y, int r, int g,
         int b);

// A whole 0xAARRGGBB image scaled to dw x dh at (dx, dy), bilinear, blended by
// its alpha; mirror flips it left to right.
void blit_img(const Canvas& c, const uint32_t* src, int sw, int sh, int dx, int dy, int dw, int dh,
              int mirror);
// The source rectangle (sx, sy, sub_w, sub_h) scaled into dw x dh at (dx, dy),
// box-filtered, written opaque.
void blit_sub(const Canvas& c, const uint32_t* src, int sw, int sh, double sx, double sy, double sub_w,
              double sub_h, int dx, int dy, int dw, int dh);
// Filled rectangle blended with alpha a (clipped).
void fill_rect(const Canvas& c, int x, int y, int w, int h, int r, int g, int b, int a);
// A round medallion centred on (cx, cy) of radius R with a gold ring of the
// given width and a blue centre.
void medallion(const Canvas& c, int cx, int cy, int R, double ring);
// The decorative panel box; s is the caller's layout unit.
void frame_box(const Canvas& c, int x, int y, int w, int h, double s);
