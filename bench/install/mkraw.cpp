// mkraw ISO RAW: writes the 2,048-byte sectors of ISO as Mode 1 raw sectors of
// 2,352 bytes (sync, header, data, EDC/ECC left zero) for the install benchmark.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: mkraw ISO RAW\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
  if (!in || !out) return 1;
  unsigned char sector[2352];
  auto bcd = [](unsigned v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
  for (unsigned lba = 150;; ++lba) {
    std::memset(sector, 0, sizeof sector);
    if (std::fread(sector + 16, 1, 2048, in) != 2048) break;
    std::memset(sector + 1, 0xFF, 10);
    sector[12] = bcd(lba / 4500);
    sector[13] = bcd(lba / 75 % 60);
    sector[14] = bcd(lba % 75);
    sector[15] = 1;
    if (std::fwrite(sector, 1, sizeof sector, out) != sizeof sector) return 1;
  }
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
