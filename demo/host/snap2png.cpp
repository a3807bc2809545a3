// snap2png PICTURE OUT.png: turns a picture of the emulation into a PNG: a
// frame-buffer dump (binary PPM of 288 rows, one emulated frame) gets every row
// shown twice, so it has the shape it has on a television; any other picture
// stb_image reads (a screenshot BMP of the runner, say) is converted as it is.
#include <cstdio>
#include <cstring>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

namespace {
constexpr int FRAME_ROWS = 288;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: snap2png IMMAGINE USCITA.png\n");
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* in = stbi_load(argv[1], &w, &h, &channels, 3);
    if (!in) {
        std::fprintf(stderr, "snap2png: %s non e' un'immagine leggibile (%s)\n", argv[1], stbi_failure_reason());
        return 1;
    }
    const size_t row = size_t(w) * 3;
    const int repeat = h == FRAME_ROWS ? 2 : 1;
    std::vector<unsigned char> out(row * size_t(h) * size_t(repeat));
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < repeat; ++k) std::memcpy(&out[row * size_t(repeat * y + k)], in + row * size_t(y), row);
    stbi_image_free(in);
    if (!stbi_write_png(argv[2], w, repeat * h, 3, out.data(), int(row))) {
        std::fprintf(stderr, "snap2png: non riesco a scrivere %s\n", argv[2]);
        return 1;
    }
    return 0;
}
