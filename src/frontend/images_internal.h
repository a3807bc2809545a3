#pragma once
// Picture files of the front end: decoding within a size limit and PNG
// files written so that an interrupted write never leaves a broken one.
#include <cstddef>
#include <cstdint>

// The largest picture decoded: 40 million pixels (160 MB as RGBA). A file
// whose header claims more is refused before anything is allocated.
inline constexpr long long kImageMaxPixels = 40'000'000;

// 8-bit RGBA of a PNG or JPEG file (or bytes), or null; free with image_free.
uint8_t* image_decode_file(const char* path, int* w, int* h);
uint8_t* image_decode_memory(const unsigned char* data, std::size_t size, int* w, int* h);
void image_free(uint8_t* rgba);

// Writes 0xAARRGGBB pixels as an RGBA PNG through "path.tmp" renamed over
// path. 1 when the file is in place.
int png_write_atomic(const char* path, const uint32_t* px, int w, int h);

// The capture's pieces, exposed for their tests.
uint32_t portrait_hash();                          // FNV-1a of the sampled portrait pixels
void title_logo_cut(uint32_t* out);                // 168 x 46, before speck removal
void title_logo_clean(uint32_t* px);               // speck removal and outline
const uint32_t* fe_portrait(int k);                // 114 x 96 or null
const uint32_t* fe_plate(int k);                   // 97 x 28 or null
void fe_images_reset();                            // frees every picture, forgets the capture state
