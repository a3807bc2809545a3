// Pictures around the game: PNG/JPEG loading, the fighters' portraits and
// name plates taken from the selection screen, the title logo cut out of
// the title screen, and the menu logo.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "chipset/display.h"
#include "data/art.h"
#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "install/host_io.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "platform/files/host_file.h"
#include "profile/game_profile.h"
#include "settings/settings.h"

namespace {

// Turns frames of the running machine into small ARGB pictures, keeps them in memory and writes
// them as PNG files, so that a later start reads them back instead of capturing again.
// fe_images_load fills the slots first; after each played frame fe_capture_after_frame looks for a
// picture still missing, and a null slot is what allows a capture. Two counters of consecutive
// frames make the captures wait until the screen has settled. Decoding goes through stb_image with
// the size checked before pixels are unpacked, and the finished art is passed to the panels and
// the menu.
constexpr int kFighters = 12;
constexpr int kPortW = 114, kPortH = 96;
constexpr int kPlateW = 97, kPlateH = 28;
constexpr int kLogoW = 168, kLogoH = 46;
constexpr int kTribW = 320, kTribH = 138;
constexpr uint32_t kCursorAddr = game::SELECT_CURSOR;
constexpr uint32_t kTitleFlagAddr = game::TITLE_FLAGS;
constexpr int kStillFrames = 20;
constexpr int kSpeckMax = 39;
constexpr uint32_t kOutline = 0xFF200808;

// Indexed by the game's cursor value, 0 to 11. A null portrait means neither loaded nor captured
// yet, and it alone decides whether portrait_after_frame captures.
uint32_t* port[kFighters];
uint32_t* plate[kFighters];
uint32_t* logo;
int logo_w, logo_h;
uint32_t* trib_logo;

// Selection-screen capture state.
int last_cur = -1;
uint32_t last_hash;
// Frames in a row whose portrait_hash equalled the one before, under an unmoved cursor.
int still;
// Title-logo capture state.
int title_frames;

// No bounds check: row and col must lie inside the picture. Goes through fe_machine() at each
// call, so during an online session it reads that session's picture.
uint32_t fb_px(int row, int col) {
    return machine_picture(fe_machine()).pixels[row * FB_COLS + col];
}

// Reorders bytes R, G, B, A into one word: 11 22 33 44 (hex) becomes 0x44112233. The source stays
// the caller's; the result is a separate malloc block, null when memory runs out.
uint32_t* argb_from_rgba(const uint8_t* rgba, int w, int h) {
    auto* px = static_cast<uint32_t*>(std::malloc(std::size_t(w) * h * 4));
    if (!px) return nullptr;
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
        const uint8_t* p = rgba + i * 4;
        px[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return px;
}

// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
bool size_acceptable(int w, int h) { return w > 0 && h > 0 && (long long)w * h <= kImageMaxPixels; }

void fighter_path(char (&out)[1200], const char* kind, int k) {
    std::snprintf(out, sizeof out, "%s/ritratti/%s%02d.png", frontend::runner.data_folder, kind, k);
}

// Expects cur in 0 to 11. Both buffers are obtained before anything is stored, so a failed
// allocation leaves the slots as they were. A failed PNG write is ignored: the art still serves
// this run.
void capture_fighter(int cur) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(frontend::runner.data_folder) / "ritratti", ec);
    // One pixel near the top of the screen gives the background colour; whatever matches it in the
    // two cut-outs becomes transparent.
    const uint32_t key = fb_px(2, 300) & 0xFFFFFF;
    auto* p = static_cast<uint32_t*>(std::malloc(kPortW * kPortH * 4));
    auto* l = static_cast<uint32_t*>(std::malloc(kPlateW * kPlateH * 4));
    if (!p || !l) {
        std::free(p);
        std::free(l);
        return;
    }
    for (int j = 0; j < kPortH; ++j)
        for (int i = 0; i < kPortW; ++i) {
            // Every second column is taken, so 114 pixels span columns 48 to 274.
            const uint32_t q = fb_px(80 + j, 48 + 2 * i) & 0xFFFFFF;
            // The left edge fades in over 14 pixels: alpha is 0 at i = 0, 127 at i = 7 and 255
            // from i = 14 on.
            const uint32_t a = q == key ? 0 : i < 14 ? 255u * i / 14 : 255;
            p[j * kPortW + i] = a << 24 | q;
        }
    for (int j = 0; j < kPlateH; ++j)
        for (int i = 0; i < kPlateW; ++i) {
            const uint32_t q = fb_px(82 + j, 290 + 2 * i) & 0xFFFFFF;
            l[j * kPlateW + i] = q == key ? key : 0xFF000000u | q;
        }
    port[cur] = p;
    plate[cur] = l;
    char path[1200];
    fighter_path(path, "ritratto", cur);
    png_write_atomic(path, p, kPortW, kPortH);
    fighter_path(path, "nome", cur);
    png_write_atomic(path, l, kPlateW, kPlateH);
    panels_set_art(cur, p, kPortW, kPortH, l, kPlateW, kPlateH);
}

// A capture needs the same fighter under the cursor and 20 matching hashes in a row, which keeps a
// portrait still being drawn or moving out of the files. Leaving the selection screen forgets the
// cursor, so coming back starts the wait again.
void portrait_after_frame() {
    if (!screen_select()) {
        last_cur = -1;
        return;
    }
    const int cur = game_memory()[kCursorAddr];
    // Keeps the value, read straight from game memory, within the 12 slots.
    if (cur > 11) return;
    if (cur != last_cur) {
        last_cur = cur;
        still = 0;
        return;
    }
    const uint32_t h = portrait_hash();
    static const bool debug = std::getenv("KV_DBGP") != nullptr;
    if (debug) std::fprintf(stderr, "[port] cur=%d h=%08x still=%d\n", cur, h, still);
    if (h == last_hash) {
        // The test is for equality, so one still stretch triggers at most one attempt; after a
        // failed one the picture or the cursor must change first.
        if (++still == kStillFrames && !port[cur]) capture_fighter(cur);
    } else {
        last_hash = h;
        still = 0;
    }
}

// Waits for 60 consecutive title frames with bit 0 of the flags set; one frame without it restarts
// the count. A logo already captured or loaded from super.png ends the work at once.
void title_after_frame() {
    if (frontend::runner.captured_title_logo) return;
    if (screen_title() && (game_memory()[kTitleFlagAddr] & 1))
        ++title_frames;
    else
        title_frames = 0;
    if (title_frames <= 59) return;
    auto* px = static_cast<uint32_t*>(std::malloc(kLogoW * kLogoH * 4));
    if (!px) return;
    title_logo_cut(px);
    title_logo_clean(px);
    frontend::runner.captured_title_logo = px;
    char path[1200];
    std::snprintf(path, sizeof path, "%s/super.png", frontend::runner.data_folder);
    png_write_atomic(path, px, kLogoW, kLogoH);
}

}  // namespace

// Returns four bytes per pixel whatever the file holds, to be released with image_free; null on
// failure. The header is checked first, so an oversized picture is refused before memory for its
// pixels is taken.
uint8_t* image_decode_file(const char* path, int* w, int* h) {
    // Only a regular file, opened without waiting: a FIFO named like a
    // picture would hold the program.
    std::FILE* f = host_open_regular(path);
    if (!f) return nullptr;
    int iw = 0, ih = 0, comp = 0;
    const bool sane = stbi_info_from_file(f, &iw, &ih, &comp) && size_acceptable(iw, ih);
    uint8_t* rgba = sane && std::fseek(f, 0, SEEK_SET) == 0 ? stbi_load_from_file(f, w, h, &comp, 4) : nullptr;
    std::fclose(f);
    // The limit was applied to the header's size, so a decoded size that differs is not accepted.
    if (rgba && (*w != iw || *h != ih)) {
        stbi_image_free(rgba);
        return nullptr;
    }
    return rgba;
}

uint8_t* image_decode_memory(const unsigned char* data, std::size_t size, int* w, int* h) {
    // stb_image takes the length as an int; a larger size would not survive the cast below.
    if (size == 0 || size > 0x7FFFFFFF) return nullptr;
    const int n = static_cast<int>(size);
    int iw = 0, ih = 0, comp = 0;
    if (!stbi_info_from_memory(data, n, &iw, &ih, &comp) || !size_acceptable(iw, ih)) return nullptr;
    uint8_t* rgba = stbi_load_from_memory(data, n, w, h, &comp, 4);
    if (rgba && (*w != iw || *h != ih)) {
        stbi_image_free(rgba);
        return nullptr;
    }
    return rgba;
}

void image_free(uint8_t* rgba) { stbi_image_free(rgba); }

// Undoes the packing of argb_from_rgba, since the encoder wants R, G, B, A bytes. Returns 1 only
// when both the encoding and the file write succeeded.
int png_write_atomic(const char* path, const uint32_t* px, int w, int h) {
    auto* rgba = static_cast<uint8_t*>(std::malloc(std::size_t(w) * h * 4));
    if (!rgba) return 0;
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
        rgba[i * 4 + 0] = uint8_t(px[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(px[i]);
        rgba[i * 4 + 3] = uint8_t(px[i] >> 24);
    }
    // Encoded in memory, then written with every byte checked: the encoder's
    // own file writer does not notice a short write.
    std::string png;
    int ok = stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &png, w, h, 4, rgba, w * 4);
    std::free(rgba);
    return ok && host_write_atomic(path, png) == IoStatus::ok;
}

uint32_t* img_load(const char* path, int width, int height) {
    int iw = 0, ih = 0, comp = 0;
    // Comparing the header first refuses a picture of the wrong size without decoding it.
    if (!stbi_info(path, &iw, &ih, &comp) || iw != width || ih != height) return nullptr;
    int w = 0, h = 0;
    uint8_t* rgba = image_decode_file(path, &w, &h);
    if (!rgba) return nullptr;
    uint32_t* px = w == width && h == height ? argb_from_rgba(rgba, w, h) : nullptr;
    stbi_image_free(rgba);
    return px;
}

// FNV-1a style hash, fed whole pixels, over the portrait's area: 96 rows by 76 columns, every
// third one. A change confined to skipped columns goes unnoticed.
uint32_t portrait_hash() {
    uint32_t h = 0x811C9DC5u;
    for (int row = 80; row <= 175; ++row)
        for (int col = 48; col <= 273; col += 3) {
            h ^= fb_px(row, col);
            h *= 0x01000193u;
        }
    return h;
}

void title_logo_cut(uint32_t* out) {
    for (int j = 0; j < kLogoH; ++j)
        for (int i = 0; i < kLogoW; ++i) {
            const uint32_t c = fb_px(40 + j, 178 + i) & 0xFFFFFF;
            const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
            // Keeps reddish to yellow pixels and very bright ones. The weights add up to 10, so a
            // grey passes from 201 up (2010 > 2009) while 200 gives 2000 and fails. Rejected
            // pixels keep their colour with alpha 0.
            const bool solid = r > 140 && b <= g + 10 && (r - b > 60 || 3 * r + 6 * g + b > 2009);
            out[j * kLogoW + i] = (solid ? 0xFF000000u : 0) | c;
        }
}

// Specks go before the outline is drawn, otherwise each would get an outline of its own. The
// static work arrays mean two calls must not overlap.
void title_logo_clean(uint32_t* px) {
    constexpr int n = kLogoW * kLogoH;
    static int queue[n];
    static bool seen[n];
    std::memset(seen, 0, sizeof seen);
    auto solid = [&](int i) { return (px[i] >> 24) != 0; };
    // Specks: 4-connected groups of at most 39 opaque pixels.
    for (int start = 0; start < n; ++start) {
        if (seen[start] || !solid(start)) continue;
        int head = 0, tail = 0;
        // The queue also serves as the list of the group's members: after the search, entries 0 to
        // tail - 1 are the whole group, and tail is its size.
        queue[tail++] = start;
        seen[start] = true;
        while (head < tail) {
            const int i = queue[head++], x = i % kLogoW, y = i / kLogoW;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : next) {
                if (q[0] < 0 || q[0] >= kLogoW || q[1] < 0 || q[1] >= kLogoH) continue;
                const int k = q[1] * kLogoW + q[0];
                if (!seen[k] && solid(k)) {
                    seen[k] = true;
                    queue[tail++] = k;
                }
            }
        }
        if (tail <= kSpeckMax)
            for (int k = 0; k < tail; ++k) px[queue[k]] &= 0x00FFFFFF;
    }
    // Outline: transparent pixels within two of an opaque one.
    static uint32_t before[n];
    // Neighbours are tested in this copy; testing px itself would let fresh outline pixels count
    // as opaque and spread the outline further.
    std::memcpy(before, px, sizeof before);
    for (int y = 0; y < kLogoH; ++y)
        for (int x = 0; x < kLogoW; ++x) {
            if (before[y * kLogoW + x] >> 24) continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && xx < kLogoW && yy >= 0 && yy < kLogoH && (before[yy * kLogoW + xx] >> 24);
                }
            if (near) px[y * kLogoW + x] = kOutline;
        }
}

const uint32_t* fe_portrait(int k) { return k >= 0 && k < kFighters ? port[k] : nullptr; }
const uint32_t* fe_plate(int k) { return k >= 0 && k < kFighters ? plate[k] : nullptr; }

// Also clears the capture counters, so the next frames start from nothing. The tribute logo is
// kept.
void fe_images_reset() {
    for (int k = 0; k < kFighters; ++k) {
        std::free(port[k]);
        std::free(plate[k]);
        port[k] = plate[k] = nullptr;
    }
    std::free(frontend::runner.captured_title_logo);
    std::free(logo);
    frontend::runner.captured_title_logo = logo = nullptr;
    logo_w = logo_h = 0;
    last_cur = -1;
    last_hash = 0;
    still = 0;
    title_frames = 0;
}

// Overwrites the slots without freeing them, so loading again needs fe_images_reset first. A
// missing or wrongly sized file leaves its slot null.
void fe_images_load() {
    int w = 0, h = 0;
    if (uint8_t* rgba = image_decode_memory(art_logo, art_logo_size, &w, &h)) {
        logo = argb_from_rgba(rgba, w, h);
        if (logo) {
            logo_w = w;
            logo_h = h;
        }
        stbi_image_free(rgba);
    }
    char path[1200];
    for (int k = 0; k < kFighters; ++k) {
        fighter_path(path, "ritratto", k);
        port[k] = img_load(path, kPortW, kPortH);
        fighter_path(path, "nome", k);
        plate[k] = img_load(path, kPlateW, kPlateH);
        panels_set_art(k, port[k], kPortW, kPortH, plate[k], kPlateW, kPlateH);
    }
    std::snprintf(path, sizeof path, "%s/super.png", frontend::runner.data_folder);
    frontend::runner.captured_title_logo = img_load(path, kLogoW, kLogoH);
}

void fe_capture_after_frame() {
    portrait_after_frame();
    title_after_frame();
}

// The tribute logo is built on first use and kept for later calls; without memory for it the
// normal logo is shown.
void tribute_menu_logo() {
    if (!settings::current.tribute) {
        menu_set_logo(logo, logo_w, logo_h);
        return;
    }
    if (!trib_logo) {
        trib_logo = static_cast<uint32_t*>(std::malloc(kTribW * kTribH * 4));
        if (!trib_logo) {
            menu_set_logo(logo, logo_w, logo_h);
            return;
        }
        for (int y = 0; y < kTribH; ++y)
            for (int x = 0; x < kTribW; ++x) {
                double a = 255.0;
                if (x < 16) a = x * 255.0 / 16.0;
                if (x > 303) a = (319 - x) * 255.0 / 16.0;
                // Multiplies the side fade, so the lower corners fade both ways: at x = 8, y = 129
                // alpha is 127.5 * 8 / 16, stored as 63. The top edge has no fade.
                if (y > 122) a *= (137 - y) / 16.0;
                const uint32_t c = tribute_pal[tribute_px[y * TRIBUTE_W + x] & 31] & 0xFFFFFF;
                trib_logo[y * kTribW + x] = uint32_t(static_cast<int>(a)) << 24 | c;
            }
    }
    menu_set_logo(trib_logo, kTribW, kTribH);
}
