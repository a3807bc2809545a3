#pragma once
// Window screenshots as 24-bit BMP files.
#include <cstddef>
#include <cstdint>

inline constexpr int BMP_HEADER_BYTES = 54;

// Bytes of one stored row: three per pixel, padded with zeros to a multiple of 4.
constexpr std::size_t bmp_row_bytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// Writes width x height BGRA pixels, bottom row first (as OpenGL reads them
// back), to path. 1 when the whole file was written, 0 when the file could
// not be opened or a write failed.
// The file is written under a temporary name and renamed over path only when
// complete; a failure leaves nothing and puts its errno in bmp_write_errno.
int bmp_write(const char* path, const uint8_t* bgra, int width, int height);
extern int bmp_write_errno;  // 0 after a success
