#pragma once
// Shared between the line renderer, the sprite code and the frame code.
#include <array>
#include <bit>
#include <cstdint>

#include "bus/bus.h"
#include "chipset/chipset.h"

// The vector units are used where the processor has them (not in the Windows
// build, whose compiler does not keep the stack aligned for them).  A build
// with KV_RENDER_PLAIN defined has the plain code only, as Windows does.
#if defined(__x86_64__) && !defined(_WIN32) && !defined(KV_RENDER_PLAIN) && \
    (defined(__GNUC__) || defined(__clang__))
#define KV_RENDER_VECTOR 1
#include <immintrin.h>
#define KV_WIDE __attribute__((target("avx512f,avx512bw")))
#define KV_BIT_MATRIX __attribute__((target("gfni")))
#else
#define KV_RENDER_VECTOR 0
#endif

// The 128-bit unit every x86-64 processor has serves the plain code.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define KV_RENDER_SSE2 1
#include <emmintrin.h>
#else
#define KV_RENDER_SSE2 0
#endif

struct VectorUnits {
    bool wide = false;        // 512-bit registers, with byte masks
    bool bit_matrix = false;  // the affine bit-matrix step
};
// What the processor has, less what render_allow_vector_units turned off.
extern VectorUnits vector_units;

namespace dreg {
// Indices into custom[] (register offset / 2).
inline constexpr int DIWSTRT = 0x08E / 2;
inline constexpr int DIWSTOP = 0x090 / 2;
inline constexpr int DDFSTRT = 0x092 / 2;
inline constexpr int DDFSTOP = 0x094 / 2;
inline constexpr int BPLCON0 = 0x100 / 2;
inline constexpr int BPLCON1 = 0x102 / 2;
inline constexpr int BPLCON2 = 0x104 / 2;
inline constexpr int BPLCON3 = 0x106 / 2;
inline constexpr int BPL1MOD = 0x108 / 2;
inline constexpr int BPL2MOD = 0x10A / 2;
inline constexpr int BPLCON4 = 0x10C / 2;
inline constexpr int DIWHIGH = 0x1E4 / 2;
inline constexpr int FMODE = 0x1FC / 2;
}  // namespace dreg

inline constexpr uint16_t DMA_MASTER = 1u << 9;
inline constexpr uint16_t DMA_BITPLANES = 1u << 8;
inline constexpr uint16_t DMA_SPRITES = 1u << 5;

// DMA only sees chip memory: addresses wrap at 2 MB.
inline uint32_t chip_dma_r16(uint32_t address) {
    return uint32_t(bus::chip()[address & (CHIP_SIZE - 1)]) << 8 |
           bus::chip()[(address + 1) & (CHIP_SIZE - 1)];
}
inline uint8_t chip_dma_r8(uint32_t address) { return bus::chip()[address & (CHIP_SIZE - 1)]; }

// Byte of eight pixel bits -> eight pixel bytes of 0 or 1, leftmost first in memory.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const uint64_t bit = (b >> (7 - i)) & 1;
            const int byte_pos = std::endian::native == std::endian::little ? i : 7 - i;
            v |= bit << (8 * byte_pos);
        }
        t[size_t(b)] = v;
    }
    return t;
}
inline constexpr std::array<uint64_t, 256> spread = make_spread();

// The low four bytes each twice, in memory order (little-endian): b0 b0 b1 b1 b2 b2 b3 b3.
inline uint64_t double_low_bytes(uint64_t x) {
    x &= 0xFFFFFFFFull;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return x | x << 8;
}

struct DisplayWindow {
    int vstart, vstop, hstart, hstop;
};

inline DisplayWindow display_window(const chipset::Registers& R) {
    const uint32_t strt = R.custom[dreg::DIWSTRT], stop = R.custom[dreg::DIWSTOP];
    DisplayWindow w;
    if (R.diwhigh_valid) {
        const uint32_t high = R.custom[dreg::DIWHIGH];
        w.vstart = int((strt >> 8) | (high & 7) << 8);
        w.vstop = int((stop >> 8) | ((high >> 8) & 7) << 8);
        w.hstart = int((strt & 0xFF) | ((high >> 5) & 1) << 8);
        w.hstop = int((stop & 0xFF) | ((high >> 13) & 1) << 8);
    } else {
        w.vstart = int(strt >> 8);
        w.vstop = int(stop >> 8) + ((stop & 0x8000) ? 0 : 256);
        w.hstart = int(strt & 0xFF);
        w.hstop = int(stop & 0xFF) + 256;
    }
    return w;
}

inline int pf1_delay(const uint16_t* custom) {
    const uint32_t c = custom[dreg::BPLCON1];
    return int((c & 0xF) | ((c >> 10) & 3) << 4);
}
inline int pf2_delay(const uint16_t* custom) {
    const uint32_t c = custom[dreg::BPLCON1];
    return int(((c >> 4) & 0xF) | ((c >> 14) & 3) << 4);
}
inline int bitplane_count_field(const uint16_t* custom) {
    const uint32_t c = custom[dreg::BPLCON0];
    return int(((c >> 12) & 7) + 8 * ((c >> 4) & 1));
}

// Playfield markers of eight pixel values at once, one per byte: 0 background,
// 1 where playfield 1 shows, else 2 where playfield 2 does.  Outside dual
// playfield every value but 0 is playfield 1.  Which playfield is in front does
// not matter: a pixel where both show is marked 1 either way.
constexpr uint64_t BYTES_LOW7 = 0x7F7F7F7F7F7F7F7Full, BYTES_ONE = 0x0101010101010101ull;
inline uint64_t nonzero_bytes(uint64_t x) {
    return ((((x & BYTES_LOW7) + BYTES_LOW7) | x) >> 7) & BYTES_ONE;
}

template <bool Dual>
inline uint64_t markers_of(uint64_t values) {
    if constexpr (!Dual) return nonzero_bytes(values);
    const uint64_t a = nonzero_bytes(values & 0x5555555555555555ull);  // planes 1, 3, 5, 7
    const uint64_t b = nonzero_bytes(values & 0xAAAAAAAAAAAAAAAAull);  // planes 2, 4, 6, 8
    return a | (b & ~a) << 1;
}

// How a drawn column's pixel value tells which playfield shows there: as
// markers_of, dual playfield or not; hold-and-modify shows playfield 1 in
// every drawn column.
enum class ColumnKind : uint8_t { Single, Dual, Ham };

// Where the line's playfields show, for the sprites drawn over them: the
// markers are worked out from the pixel values only in the columns a sprite
// covers, not stored for every column.
struct PlayfieldColumns {
    const uint8_t* pix = nullptr;  // chunky pixel values, one per bitplane pixel
    int x0 = 0;                    // column of pixel 0
    int g_shift = 0;               // 0 low, 1 high, 2 super-high resolution
    int begin = 0, end = 0;        // the drawn columns; the others show the border
    ColumnKind kind = ColumnKind::Single;
};

// The pixel shown in drawn column x: two columns a pixel in low resolution,
// one in high, every second pixel in super-high.
inline int pixel_of_column(const PlayfieldColumns& pf, int x) {
    return ((x - pf.x0) << pf.g_shift) >> 1;
}

inline int marker_of_column(const PlayfieldColumns& pf, int x) {
    if (x < pf.begin || x >= pf.end) return 0;
    if (pf.kind == ColumnKind::Ham) return 1;
    const uint64_t v = pf.pix[pixel_of_column(pf, x)];
    return int(pf.kind == ColumnKind::Dual ? markers_of<true>(v) : markers_of<false>(v));
}

// Sprites of the current line over the row; called by render_line.
void draw_sprites(uint32_t* row, const PlayfieldColumns& playfields);
// Widescreen row for picture row `row` from the plane pointers before this line's fetch.
void widescreen_row(int row, uint32_t p1, uint32_t p2, const DisplayWindow& w);
