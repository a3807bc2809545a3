// ISO 9660 walk over an image held in memory. The first input byte picks the
// stored sector size; the rest is the image from sector 16 on (sectors 0-15,
// the system area, are zero). Extraction goes into <scratch>/dest, and nothing
// may appear beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz_scratch.h"
#include "install/iso.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t stored = (data[0] & 1) ? 2352 : 2048;
  const uint32_t skip = stored == 2352 ? 16 : 0;
  ++data;
  --size;
  // Lay the input out as user data of consecutive stored sectors.
  const size_t user_sectors = 16 + (size + kIsoSector - 1) / kIsoSector;
  std::vector<uint8_t> image(user_sectors * stored);
  for (size_t i = 0; i < size; ++i) {
    size_t s = 16 + i / kIsoSector;
    image[s * stored + skip + i % kIsoSector] = data[i];
  }
  const std::filesystem::path& root = fuzz_scratch();
  fuzz_clear(root);
  std::filesystem::create_directories(root / "dest");
  IsoSource src;
  src.memory = image;
  src.stored_sector = stored;
  src.sectors = iso_sector_count(image.size(), stored);
  iso_extract(src, (root / "dest").string());
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename() != "dest") __builtin_trap();
  return 0;
}
