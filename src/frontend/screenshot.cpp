// Screenshots: F12 writes screenshot/kv_<local time>.bmp in the data folder
// (KV_SHOT names its own file). The OpenGL presenter writes the file itself;
// with the SDL renderer the renderer's output is read back and written in
// the same 24-bit BMP form. A name that is taken gets a numeric suffix, so
// two shots in one second both survive.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "frontend/fe_internal.h"
#include "gl/gl.h"
#include "menu/menu.h"

namespace {

char keep[1400];  // the path of the last screenshot

bool exists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

int shot_unique_full(char* out, size_t n, const char* path) {
    if (!path || !path[0]) return 0;
    if (std::snprintf(out, n, "%s", path) >= int(n)) return 0;
    if (!exists(out)) return 1;
    // base_2.ext, base_3.ext ...: the extension is what follows the last dot
    // of the file name (not of a folder).
    const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
    if (const char* bs = std::strrchr(path, '\\'); bs && (!slash || bs > slash)) slash = bs;
#endif
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    const size_t stem = dot ? size_t(dot - path) : std::strlen(path);
    const char* ext = dot ? dot : "";
    for (int k = 2; k < 10000; ++k) {
        if (std::snprintf(out, n, "%.*s_%d%s", int(stem), path, k, ext) >= int(n)) return 0;
        if (!exists(out)) return 1;
    }
    return 0;
}

int shot_unique_path(char* out, size_t n, const char* dir, const char* name) {
    char full[1400];
    if (std::snprintf(full, sizeof full, "%s/%s", dir, name) >= int(sizeof full)) return 0;
    return shot_unique_full(out, n, full);
}

int write_bmp(const char* path, const uint32_t* px, int w, int h, int pitch_words) {
    if (!path || w <= 0 || h <= 0) return 0;
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> line(row, 0);
    uint8_t head[54] = {};
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, uint32_t(54 + row * size_t(h)));
    put32(head + 10, 54);
    put32(head + 14, 40);
    put32(head + 18, uint32_t(w));
    put32(head + 22, uint32_t(h));
    put16(head + 26, 1);
    put16(head + 28, 24);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    for (int y = h - 1; ok && y >= 0; --y) {
        const uint32_t* src = px + size_t(y) * size_t(pitch_words);
        for (int x = 0; x < w; ++x) {
            line[size_t(x) * 3 + 0] = uint8_t(src[x]);
            line[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
            line[size_t(x) * 3 + 2] = uint8_t(src[x] >> 16);
        }
        ok = std::fwrite(line.data(), 1, row, f) == row;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path);
    return ok ? 1 : 0;
}

void shot_from_renderer() {
    const char* path = gl_shot_path;
    gl_shot_path = nullptr;
    int w = 0, h = 0;
    if (!fb_ren || SDL_GetRendererOutputSize(fb_ren, &w, &h) != 0 || w <= 0 || h <= 0) return;
    uint32_t* px = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!px) return;  // no memory for the read-back: no screenshot
    if (SDL_RenderReadPixels(fb_ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px, w * 4) != 0)
        std::fprintf(stderr, "[screenshot] lettura della finestra non riuscita: %s\n", SDL_GetError());
    else if (!write_bmp(path, px, w, h, w))
        std::fprintf(stderr, "[screenshot] non riesco a scrivere %s\n", path);
    std::free(px);
}

void fe_screenshot() {
    char dir[1200];
    std::snprintf(dir, sizeof dir, "%s/screenshot", datadir);
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    char name[64];
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    std::strftime(name, sizeof name, "kv_%Y%m%d_%H%M%S.bmp", &local);
    if (!shot_unique_path(keep, sizeof keep, dir, name)) return;
    gl_shot_path = keep;
    present();
    gl_shot_path = nullptr;
    const char* base = std::strrchr(keep, '/');
    base = base ? base + 1 : keep;
    char msg[200];
    std::snprintf(msg, sizeof msg, "Screenshot: screenshot/%s", base);
    menu_message(msg);
    if (win) SDL_SetWindowTitle(win, msg);
}
