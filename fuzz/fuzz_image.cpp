// A gallery picture of any content shown as the gallery shows it: the file in
// the data folder's "extra" folder, found by the gallery's scan and decoded by
// fe_extra_image (stb_image within the front end's size limit, tall pictures
// shrunk to at most 2,048 rows).  The first input byte picks the file's
// extension.  At start-up an empty corpus folder gets a small picture in each
// format stb_image reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "data/art.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "fuzz_scratch.h"
#include "menu/menu.h"
#include "settings/settings.h"

// The rest of the front end that the picture code refers to; the gallery
// path never calls these.
frontend::Runner frontend::runner;
Settings settings::current;
int screen_title() { return 0; }
int screen_select() { return 0; }
void menu_set_logo(const uint32_t*, int, int) {}
void panels_set_art(int, const uint32_t*, int, int, const uint32_t*, int, int) {}
const unsigned char art_logo[] = {0};
const std::size_t art_logo_size = 0;
const uint8_t tribute_px[TRIBUTE_W * TRIBUTE_H] = {};
const uint32_t tribute_pal[32] = {};

namespace {

void put_seed(void* path, void* bytes, int n) {
    if (FILE* f = std::fopen(static_cast<const std::string*>(path)->c_str(), "wb")) {
        std::fwrite(bytes, 1, size_t(n), f);
        std::fclose(f);
    }
}

// Seeds carry the extension byte first.
void seed(const std::string& path, char kind, void (*write)(const std::string&)) {
    write(path + ".tmp");
    std::vector<char> bytes;
    if (FILE* f = std::fopen((path + ".tmp").c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(char(c));
        std::fclose(f);
    }
    std::remove((path + ".tmp").c_str());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(kind, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

std::vector<uint8_t> pattern(int w, int h, int comp) {
    std::vector<uint8_t> px(size_t(w) * h * comp);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + i / 11);
    return px;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s/data",
                  fuzz_scratch().c_str());
    const char* folder = nullptr;
    for (int i = 1; i < *argc && !folder; ++i)
        if ((*argv)[i][0] != '-') folder = (*argv)[i];
    std::error_code ec;
    if (!folder || !std::filesystem::is_empty(folder, ec) || ec) return 0;
    const std::string base = std::string(folder) + "/seed-";
    seed(base + "png", 0, [](const std::string& p) {
        std::string path = p;
        const auto px = pattern(24, 17, 4);
        stbi_write_png_to_func(put_seed, &path, 24, 17, 4, px.data(), 24 * 4);
    });
    seed(base + "jpg", 1, [](const std::string& p) {
        std::string path = p;
        const auto px = pattern(24, 17, 3);
        stbi_write_jpg_to_func(put_seed, &path, 24, 17, 3, px.data(), 80);
    });
    seed(base + "tall-png", 0, [](const std::string& p) {
        std::string path = p;
        const auto px = pattern(3, 4100, 1);
        stbi_write_png_to_func(put_seed, &path, 3, 4100, 1, px.data(), 3);
    });
    seed(base + "bmp", 2, [](const std::string& p) {
        std::string path = p;
        const auto px = pattern(5, 7, 3);
        stbi_write_bmp_to_func(put_seed, &path, 5, 7, 3, px.data());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const names[] = {"picture.png", "scan.JPG", "page.jpeg"};
    const char* name = names[data[0] % 3];
    const std::filesystem::path extra = std::filesystem::path(frontend::runner.data_folder) / "extra";
    fuzz_clear(extra);
    if (FILE* f = std::fopen((extra / name).c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    fe_extras_scan();
    if (fe_extra_count() != 1) __builtin_trap();
    int w = -1, h = -1;
    if (const uint32_t* px = fe_extra_image(0, &w, &h)) {
        if (w <= 0 || h <= 0 || h > 2048 || (long long)w * h > kImageMaxPixels) __builtin_trap();
        uint32_t all = 0xFF000000u;
        for (long long i = 0; i < (long long)w * h; ++i) all &= px[i];
        if ((all & 0xFF000000u) != 0xFF000000u) __builtin_trap();  // every pixel opaque
    }
    std::filesystem::remove(extra / name);
    fe_extras_scan();  // frees the decoded picture
    return 0;
}
