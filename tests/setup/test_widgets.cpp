// The installer's drawing pieces on a software renderer: background, font
// cache, text decoding and shortening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "data/fonts_data.h"
#include "install/install.h"
#include "lang/lang.h"
#include "setup/setup.h"

namespace {

// A software renderer on a surface of its own; the drawing operations use it.
struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Canvas(int w = 400, int h = 60) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        setup::use_renderer(renderer);
        setup::fonts_reset();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    ~Canvas() {
        setup::fonts_reset();
        setup::use_renderer(nullptr);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    std::string pixels() const {
        return std::string(static_cast<const char*>(surface->pixels), std::size_t(surface->pitch) * surface->h);
    }
};

// The background as its recipe states it, for one pixel.
uint32_t reference_background(int row, int col) {
    uint32_t a = 77;
    auto next = [&a] { return a = a * 1103515245u + 12345u; };
    int offs[64];
    int h0 = 840;
    for (int& o : offs) o = h0 += int((next() >> 16) % 31) - 15;
    for (long k = 0; k < long(row) * 960 + col; ++k) next();
    const double g = row / 760.0, hx = col / 960.0 - 0.5;
    const double h = 1 - (1.4 * hx * hx + (g - 0.4) * (g - 0.4)) * 0.7;
    const double n = ((next() >> 16) & 255) / 255.0, m = 3 * n;
    double r = 8 * h + m, gr = 12 * h + m, b = 5 * n + 30 * h;
    if (g < 0.3) {
        const double o = (0.3 - g) / 0.3;
        r = (18 * o * o + 8) * h + m;
        gr = (30 * o * o + 12) * h + m;
        b = 5 * n + (60 * o * o + 30) * h;
    }
    if (g < 0.55) {
        const int off = 64 * row;
        const int sb = off >= 47880 ? offs[63] : offs[off / 760];
        const int sc = off >= 47880 ? offs[63] : offs[off / 760 + 1];
        const int d = std::abs(col - sb - (sc - sb) * (off % 760) / 760);
        const double w = (1 - g / 0.55) * (d < 1.5 ? 1 : 3.0 / (d * d));
        r += 140 * w;
        gr += 170 * w;
        b += 255 * w;
    }
    auto c = [](double v) { return uint32_t(std::min(int(v), 255)); };
    return 0xFF000000u | c(r) << 16 | c(gr) << 8 | c(b);
}

TEST(SetupBackground, MatchesItsRecipe) {
    const std::vector<uint32_t> px = setup::background_pixels();
    ASSERT_EQ(px.size(), 960u * 760u);
    // The top glow, the streak's start, the last streak rows, and below the streak.
    struct {
        int row, col;
    } cases[] = {{0, 0}, {0, 840}, {100, 480}, {417, 10}, {418, 959}, {759, 959}, {300, 700}};
    for (auto c : cases)
        EXPECT_EQ(px[std::size_t(c.row) * 960 + c.col], reference_background(c.row, c.col)) << c.row << "," << c.col;
    // The streak is the brightest thing in the top row.
    std::size_t brightest = 0;
    for (std::size_t j = 0; j < 960; ++j)
        if ((px[j] & 0xFF) > (px[brightest] & 0xFF)) brightest = j;
    EXPECT_NEAR(double(brightest), 840.0, 16.0);
}

TEST(SetupFonts, NinthSizeReusesTheFirstEntry) {
    Canvas canvas;
    setup::Font* first = setup::font(font_body, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->ascent, 0);
    EXPECT_LT(first->ascent, 10);
    for (int px = 11; px < 18; ++px) ASSERT_NE(setup::font(px % 2 ? font_title : font_body, px), nullptr);
    EXPECT_EQ(setup::nfonts, 8);
    EXPECT_EQ(setup::font(font_body, 10), first);  // found again, not baked again
    EXPECT_EQ(setup::font(font_body, 40), first);  // a ninth pair
    EXPECT_EQ(setup::font(font_title, 10), first);
    EXPECT_EQ(setup::nfonts, 8);
    EXPECT_EQ(first->px, 10);
}

TEST(SetupText, CodePointsOutsideTheAtlasBecomeQuestionMarks) {
    struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"ab", {'a', 'b'}},
        {"\xC3\xA9", {0xE9}},                     // é, two bytes, inside Latin-1
        {"\xC4\x80", {'?'}},                      // U+0100, two bytes, outside
        {"x\xE2\x82\xAC" "y", {'x', '?', 'y'}},   // €, three bytes
        {"\xF0\x9F\x98\x80!", {'?', '!'}},        // four bytes
        {"\xC3", {0xC3}},                         // a lead alone is taken as itself
        {"\xE2\x82", {'?'}},                      // cut short at the end
        {"\x01z", {'?', 'z'}},
    };
    for (const auto& c : cases) EXPECT_EQ(setup::code_points(c.text), c.expected) << c.text;
}

TEST(SetupText, PathOutsideLatin1IsDrawnWithQuestionMarks) {
    auto drawn = [](const char* s) {
        Canvas canvas;
        setup::text(setup::body(18), 4, 4, s, setup::WHITE);
        return canvas.pixels();
    };
    const std::string with_euro = drawn("/home/\xE2\x82\xAC/Kelvaro");
    EXPECT_EQ(with_euro, drawn("/home/?/Kelvaro"));
    EXPECT_NE(with_euro, drawn("/home/x/Kelvaro"));
}

TEST(SetupText, FitShortensInTheMiddle) {
    Canvas canvas;
    setup::Font* f = setup::body(18);
    ui_lang = 0;
    const std::string path = "/home/player/Giochi/una cartella molto lunga/ancora piu' lunga/Kelvaro";
    const int full = setup::text_w(f, path.c_str());

    EXPECT_EQ(setup::text_fit_string(f, full, path.c_str()), path);  // fits exactly

    const int maxw = full / 2;
    const std::string fitted = setup::text_fit_string(f, maxw, path.c_str());
    ASSERT_NE(fitted.find("..."), std::string::npos) << fitted;
    EXPECT_LE(setup::text_w(f, fitted.c_str()), maxw);
    const std::size_t kept = fitted.size() - 3, front = fitted.find("...");
    EXPECT_EQ(front, kept / 3);
    EXPECT_EQ(fitted.substr(0, front), path.substr(0, front));
    EXPECT_EQ(fitted.substr(front + 3), path.substr(path.size() - (kept - front)));
    // The longest candidate that fits: two bytes more would not.
    const std::size_t n2 = kept + 2;
    const std::string longer = path.substr(0, n2 / 3) + "..." + path.substr(path.size() - (n2 - n2 / 3));
    EXPECT_GT(setup::text_w(f, longer.c_str()), maxw);

    // Eight bytes or fewer that do not fit are not drawn at all.
    EXPECT_EQ(setup::text_fit_string(f, 5, "12345678"), "");
    EXPECT_EQ(setup::text_fit_string(f, 5, ""), "");
}

TEST(SetupText, TextIsTranslatedBeforeMeasuring) {
    Canvas canvas;
    setup::Font* f = setup::body(18);
    ui_lang = 0;
    const int it = setup::text_w(f, "Scegli...");
    ui_lang = 1;
    const int en = setup::text_w(f, "Scegli...");
    EXPECT_EQ(en, setup::text_w(f, "Browse..."));
    EXPECT_NE(it, en);
    EXPECT_STREQ(setup::ui_tr("Aiuto"), "Help");
    // Whatever the disc installation may report reaches the window in English too.
    for (const char* it : {kInstallErrCueOpen, kInstallErrNotOurCue, kInstallErrTrack1Missing, kInstallErrNotIso,
                           kInstallErrNoMainProgram, kInstallErrAudioCopy, kInstallErrDiskFull, kInstallErrWrite,
                           kInstallErrImageRead, "Estraggo la traccia dati...", "Fatto"})
        EXPECT_STRNE(setup::ui_tr(it), it) << it;
    ui_lang = 0;
    EXPECT_STREQ(setup::ui_tr("Aiuto"), "Aiuto");
}

TEST(SetupWidgets, FrameAndButtonColours) {
    Canvas canvas(300, 100);
    setup::frame(10, 10, 50, 40, setup::BRONZE, 3);
    setup::mx = setup::my = -1;
    setup::clicked = true;
    EXPECT_FALSE(setup::button(100, 20, 150, 58, "INSTALLA", true, true));  // the mouse is elsewhere
    setup::mx = 120;
    setup::my = 30;
    EXPECT_FALSE(setup::button(100, 20, 150, 58, "INSTALLA", false, true));  // disabled
    EXPECT_TRUE(setup::button(100, 20, 150, 58, "INSTALLA", true, true));
    setup::clicked = false;
    EXPECT_FALSE(setup::button(100, 20, 150, 58, "INSTALLA", true, true));
    SDL_RenderPresent(canvas.renderer);
    auto at = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(canvas.surface->pixels) + y * canvas.surface->pitch;
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(at(10, 30), 0xD69E52u);  // frame, left
    EXPECT_EQ(at(12, 30), 0xD69E52u);  // three pixels thick
    EXPECT_EQ(at(13, 30), 0u);
    EXPECT_EQ(at(59, 49), 0xD69E52u);
    EXPECT_EQ(at(101, 40), 0xD69E52u);  // big button: outline two thick
    EXPECT_EQ(at(104, 40), 0x468CFFu);  // inner outline inset by 4
    EXPECT_EQ(at(106, 70), 0x162870u);  // hovered background
}

}  // namespace
