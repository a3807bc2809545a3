// Screenshots: F12 writes screenshot/kv_<local time>.bmp in the data folder
// (KV_SHOT names its own file). The OpenGL presenter writes the file itself;
// with the SDL renderer the renderer's output is read back and written in
// the same 24-bit BMP form. A name that is taken gets a numeric suffix, so
// two shots in one second both survive. Both renderers write through the
// same BMP writer, under a temporary name renamed into place when complete,
// and the player is told whether the shot was saved.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "frontend/fe_internal.h"
#include "gl/bmp.h"
#include "gl/gl.h"
#include "lang/lang.h"
#include "menu/menu.h"

namespace {

char keep[1400];  // the path of the last screenshot

bool exists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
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
    if (!path || !px || w <= 0 || h <= 0 || pitch_words < w) return 0;
    // 0xAARRGGBB words are B, G, R, A bytes in memory: the writer's BGRA,
    // which wants the bottom row first.
    auto* flipped = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!flipped) return 0;
    for (int y = 0; y < h; ++y)
        std::memcpy(flipped + size_t(h - 1 - y) * size_t(w), px + size_t(y) * size_t(pitch_words), size_t(w) * 4);
    const int ok = bmp_write(path, reinterpret_cast<const uint8_t*>(flipped), w, h);
    std::free(flipped);
    return ok;
}

void shot_from_renderer() {
    const char* path = gl_shot_path;
    gl_shot_path = nullptr;
    int w = 0, h = 0;
    if (!frontend::runner.fallback_renderer || SDL_GetRendererOutputSize(frontend::runner.fallback_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    uint32_t* px = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!px) return;  // no memory for the read-back: no screenshot
    if (SDL_RenderReadPixels(frontend::runner.fallback_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px, w * 4) != 0)
        std::fprintf(stderr, "[screenshot] lettura della finestra non riuscita: %s\n", SDL_GetError());
    else if (!write_bmp(path, px, w, h, w))
        std::fprintf(stderr, "[screenshot] non riesco a scrivere %s\n", path);
    std::free(px);
}

void fe_screenshot() {
    char dir[1200];
    std::snprintf(dir, sizeof dir, "%s/screenshot", frontend::runner.data_folder);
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
    char msg[200];
    if (!shot_unique_path(keep, sizeof keep, dir, name)) {
        std::snprintf(msg, sizeof msg, "%s", tr("Non riesco a salvare lo screenshot"));
        fe_notice(msg, msg);
        return;
    }
    bmp_write_errno = 0;
    gl_shot_path = keep;
    present();
    gl_shot_path = nullptr;
    const char* base = std::strrchr(keep, '/');
    base = base ? base + 1 : keep;
    if (exists(keep)) {
        std::snprintf(msg, sizeof msg, "Screenshot: screenshot/%s", base);
        menu_message(msg);
        fe_notice(msg, msg);
        return;
    }
    std::fprintf(stderr, "[screenshot] %s non salvato: %s\n", keep, std::strerror(bmp_write_errno));
    const WriteFailure why = bmp_write_errno ? write_failure_of(bmp_write_errno) : WriteFailure::other;
    std::snprintf(msg, sizeof msg, "%s",
                  tr(why == WriteFailure::disk_full   ? "Non riesco a salvare lo screenshot: disco pieno"
                     : why == WriteFailure::read_only ? "Non riesco a salvare lo screenshot: cartella in sola lettura"
                                                      : "Non riesco a salvare lo screenshot"));
    menu_message(msg);
    char title[240];
    std::snprintf(title, sizeof title, "Kelvaro CD32 - %s", msg);
    fe_notice(title, msg);
}
