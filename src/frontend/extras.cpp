// The gallery: the player's pictures in the data folder's "extra" folder,
// with the manual's pages taken out of its PDF at start-up. Pictures are
// decoded when first shown and kept.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "install/install.h"
#include "platform/files/host_file.h"

namespace {

constexpr int kExtraMax = 96;
constexpr int kTallLimit = 2048;
// Without a window yet, pictures are kept at most this size.
constexpr int kNoWindowW = 4096, kNoWindowH = 2048;

int extra_n;
char extra_names[kExtraMax][256];
uint32_t* extra_px[kExtraMax];
int extra_w[kExtraMax], extra_h[kExtraMax];
int extra_step[kExtraMax];        // every step-th pixel of the file was kept
uint64_t extra_used[kExtraMax];   // when it was last shown
uint64_t use_clock;
size_t decoded_bytes;
int view_w, view_h;  // the window's output, 0 before the first picture

void drop(int i) {
    decoded_bytes -= size_t(extra_w[i]) * size_t(extra_h[i]) * 4;
    std::free(extra_px[i]);
    extra_px[i] = nullptr;
    extra_w[i] = extra_h[i] = extra_step[i] = 0;
}

// The sampling step that keeps a sw x sh picture within the window (the
// largest it is ever shown) and at most 2,048 rows high.
int step_for(int sw, int sh) {
    int bw = view_w, bh = view_h;
    if (bw <= 0 || bh <= 0) bw = kNoWindowW, bh = kNoWindowH;
    const int tall = (sh + kTallLimit - 1) / kTallLimit;
    return std::max({1, tall, (sw + bw - 1) / bw, (sh + bh - 1) / bh});
}

bool can_open(const char* path) {
    FILE* f = host_open_regular(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Whether the window now shows more of picture i than was kept.
bool needs_finer(int i) {
    const int s = extra_step[i];
    return s > 1 && step_for(extra_w[i] * s, extra_h[i] * s) < s;
}

}  // namespace

size_t extra_budget = 256u << 20;

size_t fe_extras_decoded_bytes() { return decoded_bytes; }

void fe_extras_view(int w, int h) {
    view_w = w;
    view_h = h;
}

void fe_extras_scan() {
    for (int i = 0; i < extra_n; ++i)
        if (extra_px[i]) drop(i);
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
    // Decoded when first shown, and again, finer, once the window has grown.
    if (!extra_px[i] || needs_finer(i)) {
        char path[1600];
        std::snprintf(path, sizeof path, "%s/extra/%s", frontend::runner.data_folder, extra_names[i]);
        int sw = 0, sh = 0;
        uint8_t* rgba = image_decode_file(path, &sw, &sh);
        // Kept at the size it is shown at most, sampled every s pixels.
        const int s = rgba ? step_for(sw, sh) : 1;
        const int dw = sw / s, dh = sh / s;
        uint32_t* px = rgba && dw > 0 && dh > 0 ? static_cast<uint32_t*>(std::malloc(std::size_t(dw) * dh * 4)) : nullptr;
        if (px) {
            for (int y = 0; y < dh; ++y) {
                const uint8_t* row = rgba + (std::size_t(y) * s * sw) * 4;
                for (int x = 0; x < dw; ++x) {
                    const uint8_t* p = row + std::size_t(x) * s * 4;
                    px[std::size_t(y) * dw + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
            }
        }
        if (rgba) image_free(rgba);
        if (!px && !extra_px[i]) return nullptr;
        if (px) {  // else the coarser copy stays
            if (extra_px[i]) drop(i);
            extra_px[i] = px;
            extra_w[i] = dw;
            extra_h[i] = dh;
            extra_step[i] = s;
            decoded_bytes += std::size_t(dw) * dh * 4;
            // All decoded pictures together stay within the budget: the
            // least recently shown go first (this one never).
            while (decoded_bytes > extra_budget) {
                int oldest = -1;
                for (int k = 0; k < extra_n; ++k)
                    if (k != i && extra_px[k] && (oldest < 0 || extra_used[k] < extra_used[oldest])) oldest = k;
                if (oldest < 0) break;
                drop(oldest);
            }
        }
    }
    extra_used[i] = ++use_clock;
    if (w) *w = extra_w[i];
    if (h) *h = extra_h[i];
    return extra_px[i];
}
