// The gallery's resident memory with its largest load: 96 pictures of
// 19,500 x 2,048 in the extras folder, each decoded and shown once in turn
// through the gallery's own code, as a player scrolling through all of them
// would. Prints the peak and current resident size from /proc/self/status.
// Usage: bench_gallery [folder] (a scratch folder; made and emptied here).
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/fe_internal.h"
#include "frontend/frontend.h"

namespace fs = std::filesystem;

namespace {

constexpr int PICTURES = 96, BIG_W = 19500, BIG_H = 2048;

void print_status(const char* when) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return;
    char line[256];
    std::printf("%-28s", when);
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "VmHWM:", 6) || !std::strncmp(line, "VmRSS:", 6)) {
            line[std::strcspn(line, "\n")] = 0;
            std::printf("  %s", line);
        }
    std::printf("\n");
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kv_bench_gallery";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "extra");
    {
        // One picture with some detail in every row, shared by all 96 names.
        std::vector<unsigned char> px(size_t(BIG_W) * BIG_H * 3);
        for (int y = 0; y < BIG_H; ++y)
            for (int x = 0; x < BIG_W; ++x) {
                unsigned char* p = &px[(size_t(y) * BIG_W + x) * 3];
                p[0] = uint8_t(x >> 4), p[1] = uint8_t(y >> 3), p[2] = uint8_t((x ^ y) >> 6);
            }
        stbi_write_png_compression_level = 1;
        const std::string first = (root / "extra" / "p00.png").string();
        if (!stbi_write_png(first.c_str(), BIG_W, BIG_H, 3, px.data(), BIG_W * 3)) {
            std::fprintf(stderr, "cannot write %s\n", first.c_str());
            return 1;
        }
        for (int i = 1; i < PICTURES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.png", i);
            fs::copy_file(first, root / "extra" / name, ec);
            if (ec) {
                std::fprintf(stderr, "cannot copy to %s\n", name);
                return 1;
            }
        }
        std::printf("picture file: %llu bytes\n", (unsigned long long)fs::file_size(first));
    }
    print_status("after writing the files:");
    // The peak from here on is the gallery's alone.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    print_status("peak reset:");

    std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", root.string().c_str());
    fe_extras_view(1920, 1080);
    fe_extras_scan();
    std::printf("pictures listed: %d\n", fe_extra_count());
    int shown = 0;
    for (int i = 0; i < fe_extra_count(); ++i) {
        int w = 0, h = 0;
        if (fe_extra_image(i, &w, &h)) ++shown;
        if (i == 0) std::printf("kept size of each: %d x %d\n", w, h);
    }
    // And back again, as a player scrolling to the first one.
    for (int i = fe_extra_count() - 1; i >= 0; --i) fe_extra_image(i, nullptr, nullptr);
    std::printf("pictures shown: %d, decoded bytes kept: %zu (budget %zu)\n", shown, fe_extras_decoded_bytes(),
                extra_budget);
    print_status("after scrolling through all:");
    fs::remove_all(root, ec);
    return 0;
}
