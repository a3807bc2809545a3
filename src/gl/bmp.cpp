/*
 * Turns a BGRA picture into an uncompressed 24-bit BMP, passing it row by row through one reused
 * buffer. A single ok flag carries the outcome from the header to the final rename, so a failed
 * step skips the remaining writes and the rename. The error code lives in a global that later
 * calls overwrite, so read it straight after a failure.
 */
#include "gl/bmp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files/host_file.h"

int bmp_write_errno;

namespace {

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

}  // namespace

int bmp_write(const char* path, const uint8_t* bgra, int width, int height) {
  if (!path || !bgra || width <= 0 || height <= 0) return 0;
  const std::size_t row = bmp_row_bytes(width);
  const std::size_t size = BMP_HEADER_BYTES + row * static_cast<std::size_t>(height);
  if (size > 0xFFFFFFFFu) return 0;  // the size field has 32 bits

  uint8_t header[BMP_HEADER_BYTES] = {'B', 'M'};
  put32(header + 2, uint32_t(size));
  put32(header + 10, BMP_HEADER_BYTES);
  put32(header + 14, 40);
  put32(header + 18, uint32_t(width));
  put32(header + 22, uint32_t(height));  // positive: rows stored bottom-up
  put16(header + 26, 1);
  put16(header + 28, 24);

  bmp_write_errno = 0;
  // Zeroed because the pixel loop never touches the padding: at width 5 it fills 15 bytes of a
  // 16-byte row.
  uint8_t* line = static_cast<uint8_t*>(std::calloc(row, 1));
  if (!line) return 0;
  // Written under a temporary name and renamed into place when whole: an
  // interrupted or failed shot leaves nothing behind.
  const std::string temp = host_temp_name(path);
  errno = 0;
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    bmp_write_errno = errno;
    std::free(line);
    return 0;
  }
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (int y = 0; ok && y < height; ++y) {
    const uint8_t* src = bgra + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      line[x * 3 + 0] = src[x * 4 + 0];
      line[x * 3 + 1] = src[x * 4 + 1];
      line[x * 3 + 2] = src[x * 4 + 2];
    }
    ok = std::fwrite(line, 1, row, f) == row;
  }
  std::free(line);
  int why = ok ? 0 : errno;
  // Buffered data may only fail to reach the disk here or at the close; an earlier failure keeps
  // its own code.
  if (std::fflush(f) != 0 && ok) ok = false, why = errno;
  if (std::fclose(f) != 0 && ok) ok = false, why = errno;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (ok && ec) ok = false, why = ec.value();
  if (!ok) {
    std::filesystem::remove(temp, ec);
    // A failed write need not set errno, and 0 would read as success.
    bmp_write_errno = why ? why : EIO;
  }
  return ok ? 1 : 0;
}
