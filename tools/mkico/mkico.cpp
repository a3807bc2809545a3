// mkico OUT.ico [ICON.png]: the program icon for Windows. The PNG (any size,
// normally 256 x 256) is scaled to the sizes Explorer asks for and each size
// is stored as a PNG entry of the icon file. Without ICON.png a stand-in of
// our own is drawn: a gold K on a dark blue tile.
// mkico --hicolor DIR NAME ICON.png: the same picture for Linux desktops, as
// DIR/SIZExSIZE/apps/NAME.png in the icon theme's usual sizes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kHicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// RGBA, size x size.
Bytes stand_in(int size) {
    Bytes px(size_t(size) * size * 4, 0);
    const float s = float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / s, v = (y + 0.5f) / s;
            // Rounded tile.
            const float r = 0.18f, cx = std::fmin(std::fmax(u, r), 1 - r), cy = std::fmin(std::fmax(v, r), 1 - r);
            const float d = std::hypot(u - cx, v - cy);
            if (d > r) continue;
            uint8_t* p = &px[(size_t(y) * size + x) * 4];
            p[0] = 16, p[1] = 24, p[2] = uint8_t(70 + 60 * (1 - v)), p[3] = 255;
            // The letter: a stem and two diagonal strokes.
            const bool stem = u > 0.28f && u < 0.42f && v > 0.2f && v < 0.8f;
            const float k = (u - 0.42f);
            const bool upper = v < 0.52f && std::fabs((0.5f - v) - k) < 0.08f && u > 0.38f && u < 0.74f;
            const bool lower = v > 0.44f && std::fabs((v - 0.5f) - k) < 0.08f && u > 0.38f && u < 0.76f;
            if (stem || upper || lower) p[0] = 232, p[1] = 176, p[2] = 72;
        }
    return px;
}

void append(Bytes& out, const void* data, int n) {
    const auto* b = static_cast<const uint8_t*>(data);
    out.insert(out.end(), b, b + n);
}
void put16(Bytes& out, uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); }
void put32(Bytes& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

}  // namespace

int hicolor(const char* dir, const char* name, const char* picture) {
    int w = 0, h = 0, n = 0;
    stbi_uc* p = stbi_load(picture, &w, &h, &n, 4);
    if (!p) {
        std::fprintf(stderr, "mkico: non riesco a leggere %s\n", picture);
        return 1;
    }
    int status = 0;
    for (int size : kHicolorSizes) {
        Bytes px(size_t(size) * size * 4);
        stbir_resize_uint8_srgb(p, w, h, 0, px.data(), size, size, 0, 4, 3, 0);
        char folder[4096], path[4200];
        std::snprintf(folder, sizeof folder, "%s/%dx%d/apps", dir, size, size);
        std::snprintf(path, sizeof path, "%s/%s.png", folder, name);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !stbi_write_png(path, size, size, 4, px.data(), size * 4)) {
            std::fprintf(stderr, "mkico: non riesco a scrivere %s\n", path);
            status = 1;
        }
    }
    stbi_image_free(p);
    return status;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--hicolor") == 0) return hicolor(argv[2], argv[3], argv[4]);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "uso: mkico OUT.ico [ICON.png]\n       mkico --hicolor CARTELLA NOME ICON.png\n");
        return 2;
    }
    int w = 0, h = 0;
    Bytes source;
    if (argc == 3) {
        int n = 0;
        stbi_uc* p = stbi_load(argv[2], &w, &h, &n, 4);
        if (!p) {
            std::fprintf(stderr, "mkico: non riesco a leggere %s\n", argv[2]);
            return 1;
        }
        source.assign(p, p + size_t(w) * h * 4);
        stbi_image_free(p);
    } else {
        w = h = 256;
        source = stand_in(256);
    }

    std::vector<Bytes> pngs;
    for (int size : kSizes) {
        Bytes px(size_t(size) * size * 4);
        if (argc == 3)
            stbir_resize_uint8_srgb(source.data(), w, h, 0, px.data(), size, size, 0, 4, 3, 0);
        else
            px = stand_in(size);  // drawn at each size, sharp at 16 x 16 too
        Bytes png;
        stbi_write_png_to_func([](void* ctx, void* data, int n) { append(*static_cast<Bytes*>(ctx), data, n); }, &png,
                               size, size, 4, px.data(), size * 4);
        if (png.empty()) return 1;
        pngs.push_back(std::move(png));
    }

    Bytes ico;
    put16(ico, 0), put16(ico, 1), put16(ico, uint32_t(pngs.size()));
    uint32_t offset = 6 + 16 * uint32_t(pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const int size = kSizes[i];
        ico.push_back(uint8_t(size == 256 ? 0 : size)), ico.push_back(uint8_t(size == 256 ? 0 : size));
        ico.push_back(0), ico.push_back(0);  // no palette
        put16(ico, 1), put16(ico, 32);       // planes, bits per pixel
        put32(ico, uint32_t(pngs[i].size())), put32(ico, offset);
        offset += uint32_t(pngs[i].size());
    }
    for (const Bytes& png : pngs) ico.insert(ico.end(), png.begin(), png.end());

    std::FILE* f = std::fopen(argv[1], "wb");
    const bool ok = f && std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
    if (f && std::fclose(f) != 0) return 1;
    if (!ok) {
        std::fprintf(stderr, "mkico: non riesco a scrivere %s\n", argv[1]);
        return 1;
    }
    return 0;
}
