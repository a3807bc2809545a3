// A gallery picture of any content decoded as the gallery decodes it: stb_image
// to RGBA, then tall pictures shrunk to at most 2,048 lines and made opaque.
// The gallery's own loader is not in this tree yet, so the target applies a
// limit of its own before decoding: at most 16,384 pixels a side and 32
// million pixels in all (about 128 MB of RGBA), which a real page or
// picture never comes near.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "fuzz_scratch.h"

namespace {

constexpr int SIDE_LIMIT = 16384;
constexpr uint64_t PIXEL_LIMIT = 32u << 20;
constexpr int TALLEST = 2048;

void put_seed(void* folder, void* bytes, int n) {
    const std::string* path = static_cast<const std::string*>(folder);
    if (FILE* f = std::fopen(path->c_str(), "wb")) {
        std::fwrite(bytes, 1, size_t(n), f);
        std::fclose(f);
    }
}

}  // namespace

// An empty corpus folder gets a small picture in each format the gallery sees.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* folder = nullptr;
    for (int i = 1; i < *argc && !folder; ++i)
        if ((*argv)[i][0] != '-') folder = (*argv)[i];
    std::error_code ec;
    if (!folder || !std::filesystem::is_empty(folder, ec) || ec) return 0;
    std::vector<uint8_t> rgba(24 * 17 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + i / 11);
    const std::string base = std::string(folder) + "/seed.";
    std::string png = base + "png", jpg = base + "jpg", bmp = base + "bmp", tga = base + "tga";
    stbi_write_png_to_func(put_seed, &png, 24, 17, 4, rgba.data(), 24 * 4);
    stbi_write_jpg_to_func(put_seed, &jpg, 24, 17, 3, rgba.data(), 80);
    stbi_write_bmp_to_func(put_seed, &bmp, 24, 17, 3, rgba.data());
    stbi_write_tga_to_func(put_seed, &tga, 24, 17, 4, rgba.data());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return 0;
    if (w <= 0 || h <= 0 || w > SIDE_LIMIT || h > SIDE_LIMIT || uint64_t(w) * uint64_t(h) > PIXEL_LIMIT) return 0;
    unsigned char* rgba = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
    if (!rgba) return 0;
    const int s = h > TALLEST ? (h + TALLEST - 1) / TALLEST : 1;
    const int ow = w / s, oh = h / s;
    std::vector<uint32_t> out(size_t(ow) * size_t(oh));
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const unsigned char* p = rgba + (size_t(y) * s * size_t(w) + size_t(x) * s) * 4;
            out[size_t(y) * ow + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    stbi_image_free(rgba);
    return 0;
}
