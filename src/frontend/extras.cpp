// The gallery: the player's pictures in the data folder's "extra" folder,
// with the manual's pages taken out of its PDF at start-up. Pictures are
// decoded when first shown and kept.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "install/install.h"
#include "platform/files/host_file.h"

namespace {

constexpr int kExtraMax = 96;
constexpr int kTallLimit = 2048;

int extra_n;
char extra_names[kExtraMax][256];
uint32_t* extra_px[kExtraMax];
int extra_w[kExtraMax], extra_h[kExtraMax];

bool can_open(const char* path) {
    FILE* f = host_open_regular(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

void fe_extras_scan() {
    for (int i = 0; i < extra_n; ++i) {
        std::free(extra_px[i]);
        extra_px[i] = nullptr;
    }
    extra_n = 0;
    char folder[1200];
    if (std::snprintf(folder, sizeof folder, "%s/extra", frontend::runner.data_folder) >= static_cast<int>(sizeof folder)) return;
    DIR* dir = opendir(folder);
    if (!dir) return;
    // The manual's pages, once: a PDF whose first page file is missing.
    while (dirent* e = readdir(dir)) {
        const std::size_t len = std::strlen(e->d_name);
        if (len <= 4 || len - 4 > 255 || !is_ext(e->d_name, ".pdf")) continue;
        char base[256];
        std::snprintf(base, sizeof base, "%.*s", static_cast<int>(len - 4), e->d_name);
        char first[1600], pdf[1600];
        std::snprintf(first, sizeof first, "%s/%s_p01.jpg", folder, base);
        std::snprintf(pdf, sizeof pdf, "%s/%s", folder, e->d_name);
        if (!can_open(first)) pdf_extract_jpegs(pdf, folder, base);
    }
    rewinddir(dir);
    while (extra_n < kExtraMax) {
        dirent* e = readdir(dir);
        if (!e) break;
        if (std::strlen(e->d_name) > 255 || !extra_is_image(e->d_name)) continue;
        std::snprintf(extra_names[extra_n], sizeof extra_names[0], "%s", e->d_name);
        extra_w[extra_n] = extra_h[extra_n] = 0;
        ++extra_n;
    }
    closedir(dir);
    std::qsort(extra_names, static_cast<std::size_t>(extra_n), sizeof extra_names[0],
               [](const void* a, const void* b) {
                   return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
               });
}

int fe_extra_count() { return extra_n; }

const char* fe_extra_name(int i) { return i >= 0 && i < extra_n ? extra_names[i] : ""; }

const uint32_t* fe_extra_image(int i, int* w, int* h) {
    if (i < 0 || i >= extra_n) return nullptr;
    if (!extra_px[i]) {
        char path[1600];
        std::snprintf(path, sizeof path, "%s/extra/%s", frontend::runner.data_folder, extra_names[i]);
        int sw = 0, sh = 0;
        uint8_t* rgba = image_decode_file(path, &sw, &sh);
        if (!rgba) return nullptr;
        // Tall scans are shown at most 2048 rows high, sampled every s pixels.
        const int s = sh > kTallLimit ? (sh + kTallLimit - 1) / kTallLimit : 1;
        const int dw = sw / s, dh = sh / s;
        uint32_t* px = dw > 0 && dh > 0 ? static_cast<uint32_t*>(std::malloc(std::size_t(dw) * dh * 4)) : nullptr;
        if (px) {
            for (int y = 0; y < dh; ++y) {
                const uint8_t* row = rgba + (std::size_t(y) * s * sw) * 4;
                for (int x = 0; x < dw; ++x) {
                    const uint8_t* p = row + std::size_t(x) * s * 4;
                    px[std::size_t(y) * dw + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
            }
        }
        image_free(rgba);
        if (!px) return nullptr;
        extra_px[i] = px;
        extra_w[i] = dw;
        extra_h[i] = dh;
    }
    if (w) *w = extra_w[i];
    if (h) *h = extra_h[i];
    return extra_px[i];
}
