// snap2png FRAME.ppm OUT.png: turns a frame-buffer dump (binary PPM, one
// emulated frame of 768 columns by 288 rows) into a PNG with every row shown
// twice, so the picture has the shape it has on a television.
#include <cstdio>
#include <cstring>
#include <vector>

#include <stb_image_write.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: snap2png FOTOGRAMMA.ppm USCITA.png\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "snap2png: non riesco ad aprire %s\n", argv[1]);
        return 1;
    }
    int w = 0, h = 0, maxval = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF;
    if (!header || w <= 0 || h <= 0 || w > 4096 || h > 4096 || maxval != 255) {
        std::fclose(f);
        std::fprintf(stderr, "snap2png: %s non e' un PPM binario valido\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> in(size_t(w) * size_t(h) * 3);
    const bool whole = std::fread(in.data(), 1, in.size(), f) == in.size();
    std::fclose(f);
    if (!whole) {
        std::fprintf(stderr, "snap2png: %s e' troncato\n", argv[1]);
        return 1;
    }
    const size_t row = size_t(w) * 3;
    std::vector<unsigned char> out(row * size_t(h) * 2);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&out[row * size_t(2 * y)], &in[row * size_t(y)], row);
        std::memcpy(&out[row * size_t(2 * y + 1)], &in[row * size_t(y)], row);
    }
    if (!stbi_write_png(argv[2], w, 2 * h, 3, out.data(), int(row))) {
        std::fprintf(stderr, "snap2png: non riesco a scrivere %s\n", argv[2]);
        return 1;
    }
    return 0;
}
