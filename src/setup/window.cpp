// The installer's window: renderer, background, logo, icon, baked fonts and
// the immediate-mode widgets. A button reports its click in the call that
// draws it.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/art.h"
#include "data/fonts_data.h"
#include "lang/lang.h"
#include "setup/setup.h"

namespace setup {

SDL_Window* win = nullptr;
SDL_Renderer* ren = nullptr;
SDL_Texture* bg = nullptr;
SDL_Texture* logo_tex = nullptr;
int logo_w = 0, logo_h = 0;
std::array<Font, FONT_SLOTS> fonts;
// Slots 0 to nfonts - 1 hold finished fonts; font() fills the next one and raises the count last.
int nfonts = 0;
// Starting at -1 keeps the pointer outside every widget placed at non-negative coordinates until a
// real position arrives.
int mx = -1, my = -1;
// button() reads this without clearing it, so it must be true only for the draw that should see
// the click.
bool clicked = false;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};
// Each cast keeps the low 8 bits, undoing rgb(): BRONZE gives back 214, 158, 82 and alpha 255.
constexpr Rgba unpack(uint32_t c) {
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

struct ImageFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};
using Image = std::unique_ptr<unsigned char, ImageFree>;

// stb_image takes the length as an int, hence the upper limit. The final 4 forces RGBA whatever
// the picture holds, so callers can count on rows of w * 4 bytes. Empty or undecodable data gives
// null.
Image decode(const unsigned char* data, std::size_t size, int* w, int* h) {
    if (!data || size == 0 || size > 0x7fffffff) return nullptr;
    int channels = 0;
    return Image(stbi_load_from_memory(data, int(size), w, h, &channels, 4));
}

// Texts the installer shows beyond the shared table's rows.
struct OwnRow {
    const char* it;
    const char* en;
};
// The Italian text is the lookup key and is compared byte for byte, so a message changed where it
// is raised must be changed here too, or ui_tr no longer finds its row.
constexpr OwnRow own_rows[] = {
    {"Aiuto", "Help"},
    {"Non riesco ad avviare l'installazione.", "Cannot start the installation."},
    {"Immagini (png, jpg)", "Pictures (png, jpg)"},
    {"Manuale (pdf, png, jpg)", "Manual (pdf, png, jpg)"},
    {"Immagine CD (cue)", "CD image (cue)"},
    {"Tutti i file", "All files"},
    // What the disc installation reports while the window shows it.
    {"Estraggo la traccia dati...", "Extracting the data track..."},
    {"Fatto", "Done"},
    {"Non riesco ad aprire il file .cue", "Cannot open the .cue file"},
    {"Il .cue non sembra quello di Kelvaro CD32", "The .cue does not look like Kelvaro CD32"},
    {"Non trovo il file della traccia 1 accanto al .cue", "The file of track 1 is not next to the .cue"},
    {"La traccia 1 non e' un ISO9660 valido", "Track 1 is not a valid ISO9660"},
    {"Nel CD manca KVCD: non e' Kelvaro CD32?", "KVCD is missing from the CD: is it Kelvaro CD32?"},
    {"Non riesco a copiare una traccia audio", "Cannot copy an audio track"},
    {kInstalledWithoutShortcut, "Installed, but the desktop shortcut could not be made. The data comes from your CD."},
    {kHelpNotOpened, "The help text could not be opened. You find it here:\n%s"},
};

// The right and bottom edges are excluded: x = 10 with w = 5 covers 10 to 14, so widgets that
// touch never share a pixel.
bool inside(int x, int y, int w, int h) { return mx >= x && mx < x + w && my >= y && my < y + h; }

int width_raw(Font* f, const char* s) {
    if (!f || !s) return 0;
    float w = 0;
    // code_points yields only 32 to 255, which keeps this index within the 224 glyphs.
    for (int cp : code_points(s)) w += f->glyphs[cp - FIRST_CP].xadvance;
    return int(w);
}

// Draws the text untranslated, so callers run ui_tr first. y is the top of the line; adding the
// ascent gives the baseline that stb_truetype expects.
void text_raw(Font* f, int x, int y, const char* s, uint32_t colour) {
    if (!f || !f->tex || !s || !ren) return;
    const Rgba c = unpack(colour);
    // The atlas is white with the glyph shapes in its alpha, so these two calls are enough to tint
    // it. They stay set on the shared texture and are therefore repeated for each text.
    SDL_SetTextureColorMod(f->tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(f->tex, c.a);
    float px = float(x), py = float(y + f->ascent);
    for (int cp : code_points(s)) {
        stbtt_aligned_quad q;
        // Also advances px to the next glyph, so it must run even for a character that draws
        // nothing.
        stbtt_GetBakedQuad(f->glyphs.data(), ATLAS, ATLAS, cp - FIRST_CP, &px, &py, &q, 1);
        // The quad holds texture coordinates from 0 to 1; SDL wants whole texels, and rounding
        // absorbs the float error.
        const int s0 = int(std::lround(q.s0 * ATLAS)), t0 = int(std::lround(q.t0 * ATLAS));
        const int s1 = int(std::lround(q.s1 * ATLAS)), t1 = int(std::lround(q.t1 * ATLAS));
        if (s1 <= s0 || t1 <= t0) continue;
        const SDL_Rect from{s0, t0, s1 - s0, t1 - t0};
        const SDL_Rect to{int(q.x0), int(q.y0), int(q.x1 - q.x0), int(q.y1 - q.y0)};
        SDL_RenderCopy(ren, f->tex, &from, &to);
    }
}

}  // namespace

const char* ui_tr(const char* s) {
    if (!s) return s;
    // A row found here ends the search, so it wins over the shared table. ui_lang 1 selects
    // English and any other value the Italian text.
    for (const OwnRow& row : own_rows)
        if (std::strcmp(row.it, s) == 0) return ui_lang == 1 ? row.en : row.it;
    return tr(s);
}

// Two-byte sequences are decoded: C3 A8 gives 3 << 6 | 0x28 = 232. A longer sequence becomes a
// single '?'.
std::vector<int> code_points(const char* s) {
    std::vector<int> out;
    if (!s) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        int cp = *p++;
        if (cp >= 0xE0) {
            // Three- and four-byte sequences lie beyond the atlas.
            const int more = cp >= 0xF0 ? 3 : 2;
            // Stops at the first byte that is not a continuation, the closing zero included, so a
            // sequence cut short cannot carry p past the end of the text.
            for (int k = 0; k < more && (*p & 0xC0) == 0x80; ++k) ++p;
            cp = '?';
        } else if (cp >= 0xC0 && (*p & 0xC0) == 0x80) {
            cp = (cp & 0x1F) << 6 | (*p++ & 0x3F);
        }
        // Control characters, a newline among them, also become '?'. The glyph lookups rely on
        // this range.
        if (cp < FIRST_CP || cp >= FIRST_CP + GLYPHS) cp = '?';
        out.push_back(cp);
    }
    return out;
}

std::vector<uint32_t> background_pixels() {
    // The fixed seed gives the same picture on every run. The same generator serves the offsets
    // and then one value per pixel, so an extra call anywhere shifts all the noise after it.
    uint32_t a = 77;
    auto next = [&a] {
        a = a * 1103515245u + 12345u;
        return a;
    };
    std::array<int, 64> offs{};
    int h0 = 840;
    for (int k = 0; k < 64; ++k) {
        const uint32_t v = next() >> 16;
        // A random walk from column 840: each of the 64 points lies at most 15 pixels from the one
        // before.
        h0 += int(v % 31) - 15;
        offs[k] = h0;
    }
    std::vector<uint32_t> px(std::size_t(WIN_W) * WIN_H);
    for (int i = 0; i < WIN_H; ++i) {
        const double g = double(i) / WIN_H;
        for (int j = 0; j < WIN_W; ++j) {
            const double hx = double(j) / WIN_W - 0.5;
            // Brightness is 1 at the middle column, 40% of the way down, and falls with distance:
            // the top left corner gets 1 - (0.35 + 0.16) * 0.7 = 0.643.
            const double h = 1 - (1.4 * hx * hx + (g - 0.4) * (g - 0.4)) * 0.7;
            const double n = double((next() >> 16) & 255) / 255.0;
            const double m = 3 * n;
            double r, gr, b;
            if (g < 0.3) {
                // o runs from 1 at the top to 0 at g = 0.3, where the sums reach 8, 12 and 30, the
                // constants of the other branch, so no seam shows.
                const double o = (0.3 - g) / 0.3;
                r = (18 * o * o + 8) * h + m;
                gr = (30 * o * o + 12) * h + m;
                b = 5 * n + (60 * o * o + 30) * h;
            } else {
                r = 8 * h + m;
                gr = 12 * h + m;
                b = 5 * n + 30 * h;
            }
            if (g < 0.55) {
                // Finds the two walk points around this row and interpolates between them: row 100
                // gives off = 6400, k = 8 and remainder 320, so the streak is 320/760 of the way
                // from offs[8] to offs[9].
                const int off = 64 * i;
                const int k = off / WIN_H;
                const int sb = offs[std::min(k, 63)];
                const int sc = offs[std::min(k + 1, 63)];
                const int d = std::abs(j - sb - (sc - sb) * (off % WIN_H) / WIN_H);
                // Full strength at 0 or 1 pixel from the streak, which also avoids dividing by
                // zero, then a fast fall: 0.75 at 2 pixels, 0.03 at 10.
                const double t = d < 1.5 ? 1.0 : 3.0 / (double(d) * d);
                const double w = (1 - g / 0.55) * t;
                r += 140 * w;
                gr += 170 * w;
                b += 255 * w;
            }
            // The streak can push a channel above 255; without the clamp it would spill into the
            // neighbouring one. The packing is ARGB, unlike the order rgb() uses.
            auto chan = [](double v) { return uint32_t(std::clamp(int(v), 0, 255)); };
            px[std::size_t(i) * WIN_W + j] = 0xFF000000u | chan(r) << 16 | chan(gr) << 8 | chan(b);
        }
    }
    return px;
}

// Blending is needed for translucent fills such as the one in field(). Cached fonts are not keyed
// by renderer, so call fonts_reset() before switching, while the old renderer still exists.
void use_renderer(SDL_Renderer* r) {
    ren = r;
    if (ren) SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
}

void fonts_reset() {
    for (int k = 0; k < nfonts; ++k) {
        if (fonts[k].tex) SDL_DestroyTexture(fonts[k].tex);
        fonts[k] = Font{};
    }
    nfonts = 0;
}

// Only a missing window or renderer is a failure; without background, logo or icon the window
// still opens. When no renderer can be made win stays set, and window_close() releases it.
bool window_open() {
    win = SDL_CreateWindow("Kelvaro CD32 - Setup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIN_W,
                           WIN_H, 0);
    if (!win) return false;
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return false;
    use_renderer(r);

    bg = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, WIN_W, WIN_H);
    if (bg) {
        const std::vector<uint32_t> px = background_pixels();
        SDL_UpdateTexture(bg, nullptr, px.data(), WIN_W * 4);
    }

    int w = 0, h = 0;
    if (Image img = decode(art_logo, art_logo_size, &w, &h)) {
        // RGBA32 names the byte order in memory, which matches stb_image's output on any
        // processor.
        logo_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (logo_tex) {
            SDL_UpdateTexture(logo_tex, nullptr, img.get(), w * 4);
            SDL_SetTextureBlendMode(logo_tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(logo_tex, SDL_ScaleModeBest);
            logo_w = w;
            logo_h = h;
        }
    }
    if (Image img = decode(art_icon, art_icon_size, &w, &h)) {
        // The surface borrows the pixels of img, so it is freed inside this block, before img
        // goes.
        if (SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormatFrom(img.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(win, s);
            SDL_FreeSurface(s);
        }
    }
    return true;
}

// Textures go before their renderer, and the renderer before its window. Clearing the pointers
// makes a second call do nothing.
void window_close() {
    fonts_reset();
    if (logo_tex) SDL_DestroyTexture(logo_tex);
    if (bg) SDL_DestroyTexture(bg);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    logo_tex = bg = nullptr;
    ren = nullptr;
    win = nullptr;
}

// Bakes a font on first use and returns the cached one afterwards, matched by data pointer and
// size. The slots never move, so a pointer stays usable until fonts_reset().
Font* font(const unsigned char* data, int px) {
    for (int k = 0; k < nfonts; ++k)
        if (fonts[k].data == data && fonts[k].px == px) return &fonts[k];
    // With all slots taken, a new size gets the first font instead, so layout should read f->px
    // rather than assume the size it asked for.
    if (nfonts == FONT_SLOTS) return &fonts[0];
    if (!ren || !data || px <= 0) return nullptr;

    Font& f = fonts[nfonts];
    std::vector<unsigned char> coverage(std::size_t(ATLAS) * ATLAS);
    stbtt_BakeFontBitmap(data, 0, float(px), coverage.data(), ATLAS, ATLAS, FIRST_CP, GLYPHS,
                         f.glyphs.data());
    stbtt_fontinfo info;
    int asc = 0, desc = 0, gap = 0;
    if (stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    // px spans the whole height from ascent to descent: 20 px with asc 1500 and desc -500 gives
    // 15. Without usable metrics the full px is used.
    f.ascent = asc - desc > 0 ? int(double(px) / (asc - desc) * asc) : px;

    std::vector<uint32_t> argb(coverage.size());
    for (std::size_t k = 0; k < coverage.size(); ++k) argb[k] = uint32_t(coverage[k]) << 24 | 0xFFFFFFu;
    f.tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ATLAS, ATLAS);
    if (!f.tex) {
        // Clears the half-filled slot; nfonts has not been raised, so a later call can try again.
        f = Font{};
        return nullptr;
    }
    SDL_UpdateTexture(f.tex, nullptr, argb.data(), ATLAS * 4);
    SDL_SetTextureBlendMode(f.tex, SDL_BLENDMODE_BLEND);
    f.px = px;
    f.data = data;
    ++nfonts;
    return &f;
}

Font* body(int px) { return font(font_body, px); }
Font* title(int px) { return font(font_title, px); }

void fill(int x, int y, int w, int h, uint32_t colour) {
    if (!ren) return;
    const Rgba c = unpack(colour);
    SDL_SetRenderDrawColor(ren, c.r, c.g, c.b, c.a);
    const SDL_Rect r{x, y, w, h};
    SDL_RenderFillRect(ren, &r);
}

// The border lies inside the rectangle. The strips overlap in the corners, so a translucent colour
// would be blended twice there.
void frame(int x, int y, int w, int h, uint32_t colour, int t) {
    fill(x, y, w, t, colour);
    fill(x, y + h - t, w, t, colour);
    fill(x, y, t, h, colour);
    fill(x + w - t, y, t, h, colour);
}

void text(Font* f, int x, int y, const char* s, uint32_t colour) { text_raw(f, x, y, ui_tr(s), colour); }

int text_w(Font* f, const char* s) { return width_raw(f, ui_tr(s)); }

std::string text_fit_string(Font* f, int maxw, const char* s) {
    const char* t = ui_tr(s);
    if (!t) return {};
    if (width_raw(f, t) <= maxw) return t;
    const int len = int(std::strlen(t));
    std::string candidate;
    // Drops two more bytes per round and keeps a third in front and the rest behind, so the end of
    // a path stays visible: 30 bytes become 9 + "..." + 19. The last try keeps 7 or 8 bytes and is
    // returned even if still too wide.
    for (int n = len; n > 8;) {
        n -= 2;
        const int front = n / 3, back = n - n / 3;
        candidate.assign(t, std::size_t(front));
        candidate += "...";
        candidate.append(t + len - back, std::size_t(back));
        if (width_raw(f, candidate.c_str()) <= maxw) break;
    }
    return candidate;
}

void text_fit(Font* f, int x, int y, int maxw, const char* s, uint32_t colour) {
    const std::string shown = text_fit_string(f, maxw, s);
    // The string is already translated, so it goes to text_raw rather than through text(), which
    // would look it up again.
    text_raw(f, x, y, shown.c_str(), colour);
}

void text_wrap(Font* f, int x, int y, int width, const char* s, uint32_t colour, int line_h) {
    const char* t = ui_tr(s);
    if (!t) return;
    std::string line;
    const char* p = t;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        std::string joined = line;
        if (!joined.empty()) joined += ' ';
        joined.append(p, std::size_t(end - p));
        // A word wider than the whole width still gets a line of its own, because an empty line
        // accepts anything. Lines break only at spaces.
        if (!line.empty() && width_raw(f, joined.c_str()) > width) {
            text_raw(f, x, y, line.c_str(), colour);
            y += line_h;
            line.assign(p, std::size_t(end - p));
        } else {
            line = std::move(joined);
        }
        p = end;
    }
    // The loop draws a line only when the next word overflows it, so the last one is still waiting
    // here.
    text_raw(f, x, y, line.c_str(), colour);
}

void field(int y, const char* s, const char* placeholder) {
    fill(54, y, 682, 36, rgb(6, 8, 20, 225));
    frame(54, y, 682, 36, BRONZE_D, 1);
    if (s && *s)
        text_fit(body(18), 64, y + 8, 662, s, WHITE);
    else if (placeholder)
        text_fit(body(18), 64, y + 8, 662, placeholder, GREY);
}

bool button(int x, int y, int w, int h, const char* label, bool enabled, bool big) {
    const bool over = inside(x, y, w, h);
    const int t = big ? 2 : 1;
    if (enabled) {
        fill(x, y, w, h, over ? rgb(22, 40, 112) : rgb(14, 22, 58));
        frame(x, y, w, h, BRONZE, t);
        if (big) frame(x + 4, y + 4, w - 8, h - 8, BLUE, 1);
    } else {
        fill(x, y, w, h, rgb(18, 20, 30));
        frame(x, y, w, h, BRONZE_D, t);
        if (big) frame(x + 4, y + 4, w - 8, h - 8, GREY, 1);
    }
    Font* f = big ? title(32) : body(19);
    const uint32_t colour = !enabled ? GREY : big ? GOLD : WHITE;
    // Centres the translated label: 80 pixels of text in a 200 pixel button start at x + 60.
    // Without a font the label is left out, but the click still counts.
    if (f) text(f, x + (w - text_w(f, label)) / 2, y - 1 + (h - f->px) / 2, label, colour);
    return enabled && over && clicked;
}

}  // namespace setup
