// Build-time tool: turns the tribute picture (an 8-bit indexed BMP of
// 320 x 256 pixels using palette entries 0-31) into a C++ source file that
// defines tribute_px and tribute_pal.  Usage: tribute_embed IN.bmp OUT.cpp
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int W = 320, H = 256;

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

int fail(const char* why) {
  std::fprintf(stderr, "tribute_embed: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tribute_embed IN.bmp OUT.cpp\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return fail("cannot open the picture");
  std::vector<uint8_t> b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0 && b.size() < (1u << 22)) b.insert(b.end(), buf, buf + n);
  std::fclose(in);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP file");
  uint32_t data = le(b, 10, 4), hdr = le(b, 14, 4);
  int32_t w = int32_t(le(b, 18, 4)), h = int32_t(le(b, 22, 4));
  uint32_t bpp = le(b, 28, 2), comp = le(b, 30, 4), used = le(b, 46, 4);
  if (hdr < 40 || w != W || (h != H && h != -H) || bpp != 8 || comp != 0)
    return fail("expected an uncompressed 8-bit picture of 320 x 256");
  if (used == 0) used = 256;
  if (used < 32 || 14 + uint64_t(hdr) + 4 * 32 > b.size()) return fail("the palette has fewer than 32 colours");
  if (uint64_t(data) + uint64_t(W) * H > b.size()) return fail("the picture is cut short");
  std::vector<uint8_t> px(W * H);
  for (int y = 0; y < H; ++y) {
    int row = h > 0 ? H - 1 - y : y;  // positive height: stored bottom-up
    for (int x = 0; x < W; ++x) {
      uint8_t v = b[data + size_t(row) * W + x];
      if (v > 31) return fail("a pixel uses a colour above 31");
      px[y * W + x] = v;
    }
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return fail("cannot write the output");
  std::fprintf(out, "// Generated at build time from assets/art/tribute.bmp; do not edit.\n");
  std::fprintf(out, "#include \"data/art.h\"\n\nconst uint32_t tribute_pal[32] = {");
  for (int i = 0; i < 32; ++i) {
    size_t at = 14 + hdr + 4 * size_t(i);
    std::fprintf(out, "%s0x%06X,", i % 8 ? "" : "\n", unsigned(b[at + 2]) << 16 | unsigned(b[at + 1]) << 8 | b[at]);
  }
  std::fprintf(out, "\n};\n\nconst uint8_t tribute_px[TRIBUTE_W * TRIBUTE_H] = {");
  for (int i = 0; i < W * H; ++i) std::fprintf(out, "%s%u,", i % 40 ? "" : "\n", px[i]);
  std::fprintf(out, "\n};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
