// Bitplane line renderer and the colour registers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/copper.h"
#include "chipset/display.h"
#include "chipset/display_internal.h"

namespace {

VectorUnits detect_vector_units() {
    VectorUnits u;
#if KV_RENDER_VECTOR
    __builtin_cpu_init();
    u.wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    u.bit_matrix = __builtin_cpu_supports("gfni");
#endif
    return u;
}

const VectorUnits vector_units_present = detect_vector_units();

}  // namespace

VectorUnits vector_units = vector_units_present;

namespace {

constexpr int PLANE_ROW_PIXELS = 2176;           // pixels past this are dropped
constexpr int PLANE_ROW_PAD = 8;                 // room for the last partial byte
constexpr std::array<int, 8> pf2of_tab = {0, 2, 4, 8, 16, 32, 64, 128};


// Dual playfield: playfield 1 from planes 1, 3, 5, 7, playfield 2 from 2, 4, 6, 8.
constexpr std::array<uint8_t, 256> make_pf_bits(int first) {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int k = 0; k < 4; ++k) r |= ((v >> (2 * k + first)) & 1) << k;
        t[v] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> pf1_bits = make_pf_bits(0);
constexpr std::array<uint8_t, 256> pf2_bits = make_pf_bits(1);

enum class Mode { Normal, HalfBrite, Dual, Ham6, Ham8 };

inline uint32_t half(uint32_t c) { return (c >> 1) & 0x7F7F7F; }

struct LineSetup {
    const uint8_t* pix;   // chunky pixel values, one per bitplane pixel
    uint32_t* row;
    int j0, j1;           // drawn pixel range
    int x0;               // column of pixel 0
    uint32_t bplam;
};

// Colour of every pixel value of the line. A transparent dual-playfield value
// maps to the border colour, which is the same as not drawing it; so the pixel
// loop needs no branches.  Aligned for the vector unit's whole-row reads.
// The plain code draws low resolution from colour2, each colour doubled for
// the pixel's two columns, ready for one store.
struct alignas(64) ColourTable {
    std::array<uint32_t, 256> colour;
    std::array<uint64_t, 256> colour2;
};

// One loop per mode, so that the common modes build without a test per value.
template <Mode M>
void build_colour_table_for(ColourTable& t, int values, uint32_t bplam, uint32_t pf2of, bool pf2pri,
                            uint32_t border, bool doubled) {
    const uint32_t* const palette = chipset::state->display.palette;
    for (int v = 0; v < values; ++v) {
        uint32_t c = palette[(uint32_t(v) ^ bplam) & 0xFF];
        if constexpr (M == Mode::HalfBrite) {
            if (v & 0x20) c = half(palette[(uint32_t(v) ^ bplam) & 0x1F]);
        } else if constexpr (M == Mode::Dual) {
            const uint32_t a = pf1_bits[size_t(v)], b = pf2_bits[size_t(v)];
            const uint32_t ca = palette[(a ^ bplam) & 0xFF], cb = palette[((b + pf2of) ^ bplam) & 0xFF];
            if (pf2pri && b)
                c = cb;
            else if (a)
                c = ca;
            else if (b)
                c = cb;
            else
                c = border;
        }
        t.colour[size_t(v)] = c;
    }
    if (doubled)
        for (int v = 0; v < values; ++v)
            t.colour2[size_t(v)] = uint64_t(t.colour[size_t(v)]) * 0x100000001ull;
}

void build_colour_table(ColourTable& t, Mode mode, int values, uint32_t bplam, uint32_t pf2of,
                        bool pf2pri, uint32_t border, bool doubled) {
    if (mode == Mode::HalfBrite)
        build_colour_table_for<Mode::HalfBrite>(t, values, bplam, pf2of, pf2pri, border, doubled);
    else if (mode == Mode::Dual)
        build_colour_table_for<Mode::Dual>(t, values, bplam, pf2of, pf2pri, border, doubled);
    else
        build_colour_table_for<Mode::Normal>(t, values, bplam, pf2of, pf2pri, border, doubled);
}

// The table of the last line, kept while nothing it was made from changes:
// the mode and its registers, and the palette entries it took its colours
// from, whose values it keeps (so that palettes put back by a state load or a
// restore are seen as well as colour register writes).  The border colour
// only ever reaches the dual-playfield value 0, which is set on every line.
struct KeptColourTable {
    ColourTable table;
    bool valid = false;
    Mode mode = Mode::Normal;
    int values = 0;
    uint32_t bplam = 0, pf2of = 0;
    bool pf2pri = false;
    bool doubled = false;  // colour2 made as well
    int sources = 0;
    std::array<uint8_t, 256> source_index;
    std::array<uint32_t, 256> source_colour;
};

// The palette entries a dual-playfield table reads, the used ones only:
// value 0 shows the border, and a playfield's value 0 is transparent.
int colour_sources(int values, uint32_t bplam, uint32_t pf2of, std::array<uint8_t, 256>& out) {
    int n = 0;
    const int a_max = pf1_bits[size_t(values - 1)], b_max = pf2_bits[size_t(values - 1)];
    for (int a = 1; a <= a_max; ++a) out[size_t(n++)] = uint8_t((uint32_t(a) ^ bplam) & 0xFF);
    for (int b = 1; b <= b_max; ++b)
        out[size_t(n++)] = uint8_t(((uint32_t(b) + pf2of) ^ bplam) & 0xFF);
    return n;
}

constexpr int KEEP_TABLE_VALUES = 64;

// Outside dual playfield every entry is one palette entry (halved for the
// upper half of extra-half-brite), so the table is checked entry by entry
// against the palette and only the entries that changed are made again: a
// copper that writes a colour every line costs one entry a line.
template <Mode M>
void refresh_colour_table(ColourTable& t, int values, uint32_t bplam, bool doubled) {
    const uint32_t* const palette = chipset::state->display.palette;
    for (int v = 0; v < values; ++v) {
        uint32_t c = palette[(uint32_t(v) ^ bplam) & 0xFF];
        if constexpr (M == Mode::HalfBrite) {
            if (v & 0x20) c = half(palette[(uint32_t(v) ^ bplam) & 0x1F]);
        }
        if (c == t.colour[size_t(v)]) continue;
        t.colour[size_t(v)] = c;
        if (doubled) t.colour2[size_t(v)] = uint64_t(c) * 0x100000001ull;
    }
}

// `doubled`: colour2 is wanted too.
const ColourTable& colour_table(Mode mode, int count, uint32_t bplam, uint32_t pf2of, bool pf2pri,
                                uint32_t border, bool doubled) {
    static KeptColourTable kept;
    const int values = 1 << count;
    if (mode != Mode::Dual) {
        if (kept.valid && kept.mode == mode && kept.values == values && kept.bplam == bplam &&
            (kept.doubled || !doubled)) {
            if (mode == Mode::HalfBrite)
                refresh_colour_table<Mode::HalfBrite>(kept.table, values, bplam, kept.doubled);
            else
                refresh_colour_table<Mode::Normal>(kept.table, values, bplam, kept.doubled);
            return kept.table;
        }
        build_colour_table(kept.table, mode, values, bplam, pf2of, pf2pri, border, doubled);
        kept.valid = true;
        kept.doubled = doubled;
        kept.mode = mode;
        kept.values = values;
        kept.bplam = bplam;
        kept.sources = 0;  // checked against the palette entry by entry instead
        return kept.table;
    }
    if (values < KEEP_TABLE_VALUES) {  // cheaper made again than checked
        kept.valid = false;
        build_colour_table(kept.table, mode, values, bplam, pf2of, pf2pri, border, doubled);
        return kept.table;
    }
    const uint32_t* const palette = chipset::state->display.palette;
    bool same = kept.valid && kept.mode == mode && kept.values == values && kept.bplam == bplam &&
                kept.pf2of == pf2of && kept.pf2pri == pf2pri && (kept.doubled || !doubled);
    for (int k = 0; same && k < kept.sources; ++k)
        same = palette[kept.source_index[size_t(k)]] == kept.source_colour[size_t(k)];
    if (!same) {
        build_colour_table(kept.table, mode, values, bplam, pf2of, pf2pri, border, doubled);
        kept.valid = true;
        kept.doubled = doubled;
        kept.mode = mode;
        kept.values = values;
        kept.bplam = bplam;
        kept.pf2of = pf2of;
        kept.pf2pri = pf2pri;
        kept.sources = colour_sources(values, bplam, pf2of, kept.source_index);
        for (int k = 0; k < kept.sources; ++k)
            kept.source_colour[size_t(k)] = palette[kept.source_index[size_t(k)]];
    } else if (mode == Mode::Dual) {
        kept.table.colour[0] = border;
        kept.table.colour2[0] = uint64_t(border) * 0x100000001ull;
    }
    return kept.table;
}

// The drawn pixels are consecutive columns: two per pixel in low resolution,
// one in high, one for every second pixel in super-high resolution.
template <int G>
inline int first_drawn(const LineSetup& s) {
    return G == 4 ? s.j0 + (s.j0 & 1) : s.j0;
}

// Low and high resolution take eight pixels a step: one read of their values,
// the colours from the table.  The pixels after the last whole step, and
// super-high resolution, go one at a time.  Starts at pixel j, which the
// vector unit may have brought on.
template <int G>
void draw_indexed(const LineSetup& s, const ColourTable& t, int j) {
    uint32_t* out = s.row + s.x0 + (2 * j) / G;
    constexpr int cols = G == 1 ? 2 : 1;
    constexpr int step = G == 4 ? 2 : 1;
    auto one_pixel = [&](int k) {
        const uint32_t v = s.pix[k];
        if constexpr (G == 1) {
            // x is even here, so x + 1 <= 767: both columns of a pixel at once.
            std::memcpy(out, &t.colour2[v], 8);
        } else {
            out[0] = t.colour[v];
        }
        out += cols;
    };
    if constexpr (G != 4 && std::endian::native == std::endian::little) {
        for (; j + 8 <= s.j1; j += 8) {
            uint64_t v;
            std::memcpy(&v, s.pix + j, 8);
            if constexpr (G == 1) {
                // Two pixels a store: half as many stores to a row that is
                // seldom in the cache.
                for (int k = 0; k < 8; k += 2) {
                    const uint64_t pair[2] = {t.colour2[(v >> (8 * k)) & 0xFF],
                                              t.colour2[(v >> (8 * k + 8)) & 0xFF]};
                    std::memcpy(out + 2 * k, pair, 16);
                }
            } else {
                for (int k = 0; k < 8; k += 2) {
                    const uint64_t pair = uint64_t(t.colour[(v >> (8 * k)) & 0xFF]) |
                                          uint64_t(t.colour[(v >> (8 * k + 8)) & 0xFF]) << 32;
                    std::memcpy(out + k, &pair, 8);
                }
            }
            out += 8 * cols;
        }
    }
    for (; j < s.j1; j += step) one_pixel(j);
}

#if KV_RENDER_VECTOR
// Sixteen pixels a step on the vector unit: their colours looked up in the
// table held in registers, 32 entries per two-register permute and the halves
// chosen by the next index bit.
template <int Blocks>
KV_WIDE inline __m512i lookup_colours(const __m512i* table, __m512i index) {
    if constexpr (Blocks == 1) {
        return _mm512_permutex2var_epi32(table[0], index, table[1]);
    } else {
        const __m512i low = lookup_colours<Blocks / 2>(table, index);
        const __m512i high = lookup_colours<Blocks / 2>(table + Blocks, index);
        const __mmask16 upper = _mm512_test_epi32_mask(index, _mm512_set1_epi32(16 * Blocks));
        return _mm512_mask_blend_epi32(upper, low, high);
    }
}

// The colours of sixteen pixel values.
template <int Blocks>
KV_WIDE inline __m512i colours_of_sixteen(const __m512i* table, __m512i flip, __m128i v) {
    return lookup_colours<Blocks>(table,
                                  _mm512_xor_si512(_mm512_maskz_cvtepu8_epi32(0xFFFF, v), flip));
}

// Sixteen pixels' colours stored at their columns: doubled in low resolution.
template <int G>
KV_WIDE inline void store_sixteen(uint32_t* out, __m512i c) {
    if constexpr (G == 1) {
        const __m512i first_eight =
            _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
        const __m512i last_eight =
            _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
        _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi32(0xFFFF, first_eight, c));
        _mm512_storeu_si512(out + 16, _mm512_maskz_permutexvar_epi32(0xFFFF, last_eight, c));
    } else {
        _mm512_storeu_si512(out, c);
    }
}

// The whole drawn range, sixteen pixels a step; the colour of value v is
// entry v XOR index_flip of the table's 32 * Blocks entries.  Inlined into its
// callers, so that the table stays in registers.
template <int G, int Blocks>
KV_WIDE __attribute__((always_inline)) inline void draw_indexed_wide(const LineSetup& s,
                                                                     const __m512i* table,
                                                                     uint32_t index_flip) {
    constexpr int cols = G == 1 ? 2 : 1;
    int j = s.j0;
    const int j1 = s.j1;  // held: the row's stores could alias s
    uint32_t* out = s.row + s.x0 + (2 * j) / G;
    const __m512i flip = _mm512_set1_epi32(int(index_flip));
    for (; j + 16 <= j1; j += 16, out += 16 * cols) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.pix + j));
        store_sixteen<G>(out, colours_of_sixteen<Blocks>(table, flip, v));
    }
    if (j < j1) {  // the last few, under masks
        const int n = j1 - j;
        const __m128i v =
            _mm512_castsi512_si128(_mm512_maskz_loadu_epi8((__mmask64(1) << n) - 1, s.pix + j));
        const __m512i c = colours_of_sixteen<Blocks>(table, flip, v);
        const uint32_t columns = uint32_t((uint64_t(1) << (cols * n)) - 1);
        if constexpr (G == 1) {
            const __m512i first_eight =
                _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
            const __m512i last_eight =
                _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
            _mm512_mask_storeu_epi32(out, __mmask16(columns),
                                     _mm512_maskz_permutexvar_epi32(0xFFFF, first_eight, c));
            _mm512_mask_storeu_epi32(out + 16, __mmask16(columns >> 16),
                                     _mm512_maskz_permutexvar_epi32(0xFFFF, last_eight, c));
        } else {
            _mm512_mask_storeu_epi32(out, __mmask16(columns), c);
        }
    }
}

template <int G, int Blocks>
KV_WIDE void draw_table_wide(const LineSetup& s, const ColourTable& t) {
    __m512i table[2 * Blocks];
    for (int b = 0; b < 2 * Blocks; ++b) table[b] = _mm512_load_si512(t.colour.data() + 16 * b);
    draw_indexed_wide<G, Blocks>(s, table, 0);
}

template <int G>
void draw_dual_wide(const LineSetup& s, const ColourTable& t, int count) {
    if (count <= 5) return draw_table_wide<G, 1>(s, t);
    if (count == 6) return draw_table_wide<G, 2>(s, t);
    if (count == 7) return draw_table_wide<G, 4>(s, t);
    return draw_table_wide<G, 8>(s, t);
}

// Normal and extra-half-brite take their colours straight from the palette:
// the values of up to five planes reach 32 entries, which BPLAM's high bits
// choose and its low bits reorder; more planes reach 64, 128 or all 256.
template <int G, int Blocks>
KV_WIDE void draw_palette_wide(const LineSetup& s) {
    const uint32_t* const palette = chipset::state->display.palette;
    constexpr uint32_t entries = 32 * Blocks;
    const uint32_t* const first = palette + (s.bplam & (0xFF & ~(entries - 1)));
    __m512i table[2 * Blocks];
    for (int b = 0; b < 2 * Blocks; ++b) table[b] = _mm512_loadu_si512(first + 16 * b);
    draw_indexed_wide<G, Blocks>(s, table, s.bplam & (entries - 1));
}

// Extra-half-brite: values 32-63 are the first 32 palette entries halved.
template <int G>
KV_WIDE void draw_half_brite_wide(const LineSetup& s) {
    const uint32_t* const palette = chipset::state->display.palette;
    const __m512i low7 = _mm512_set1_epi32(0x7F7F7F);
    __m512i table[4];
    table[0] = _mm512_loadu_si512(palette + (s.bplam & 0xE0));
    table[1] = _mm512_loadu_si512(palette + (s.bplam & 0xE0) + 16);
    table[2] = _mm512_and_si512(_mm512_srli_epi32(_mm512_loadu_si512(palette), 1), low7);
    table[3] = _mm512_and_si512(_mm512_srli_epi32(_mm512_loadu_si512(palette + 16), 1), low7);
    draw_indexed_wide<G, 2>(s, table, s.bplam & 0x1F);
}

template <int G>
void draw_single_wide(Mode mode, const LineSetup& s, int count) {
    if (mode == Mode::HalfBrite) return draw_half_brite_wide<G>(s);
    if (count <= 5) return draw_palette_wide<G, 1>(s);
    if (count == 6) return draw_palette_wide<G, 2>(s);
    if (count == 7) return draw_palette_wide<G, 4>(s);
    return draw_palette_wide<G, 8>(s);
}

// Columns [begin, end) of the row set to the colour.  Whole registers are
// stored unmasked: masked stores are slow on some processors, and only the
// last one of each run needs a mask.
KV_WIDE void fill_columns_wide(uint32_t* row, int begin, int end, uint32_t colour) {
    const __m512i c = _mm512_set1_epi32(int(colour));
    int x = begin;
    for (; x + 16 <= end; x += 16) _mm512_storeu_si512(row + x, c);
    if (x < end) _mm512_mask_storeu_epi32(row + x, __mmask16((1u << (end - x)) - 1), c);
}

#endif

// Hold-and-modify: control selects a palette entry or replaces one component
// of the previous pixel; masks instead of branches keep random data fast.
template <int G, bool Eight>
void draw_ham(const LineSetup& s) {
    // Per control value: bits kept from the hold colour and where data goes.
    constexpr std::array<uint32_t, 4> keep = Eight ? std::array<uint32_t, 4>{0, 0xFFFF03, 0x03FFFF, 0xFF03FF}
                                                   : std::array<uint32_t, 4>{0, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    constexpr std::array<int, 4> shift = {0, 0, 16, 8};
    const uint32_t* const palette = chipset::state->display.palette;
    uint32_t hold = palette[0];
    const uint32_t base_index = Eight ? (s.bplam >> 2) & 0x3F : 0;
    constexpr int step = G == 4 ? 2 : 1;
    constexpr int cols = G == 1 ? 2 : 1;
    const int j_begin = first_drawn<G>(s);
    uint32_t* out = s.row + s.x0 + (2 * j_begin) / G;
    for (int j = j_begin; j < s.j1; j += step, out += cols) {
        const uint32_t v = s.pix[j];
        const uint32_t control = Eight ? v & 3 : (v >> 4) & 3;
        const uint32_t data = Eight ? v >> 2 : v & 0xF;
        const uint32_t component = Eight ? data << 2 : data * 17;
        const uint32_t modified = (hold & keep[control]) | component << shift[control];
        const uint32_t c = control ? modified : palette[base_index ^ data];
        hold = c;
        out[0] = c;
        if constexpr (G == 1) out[1] = c;
    }
}

template <int G>
void draw_mode(Mode mode, const LineSetup& s, int count, uint32_t pf2of, bool pf2pri, uint32_t border) {
    if (mode == Mode::Ham8) return draw_ham<G, true>(s);
    if (mode == Mode::Ham6) return draw_ham<G, false>(s);
#if KV_RENDER_VECTOR
    if constexpr (G != 4) {
        if (vector_units.wide) {
            if (mode == Mode::Dual)
                draw_dual_wide<G>(
                    s, colour_table(mode, count, s.bplam, pf2of, pf2pri, border, false), count);
            else
                draw_single_wide<G>(mode, s, count);
            return;
        }
    }
#endif
    const ColourTable& t = colour_table(mode, count, s.bplam, pf2of, pf2pri, border, G == 1);
    draw_indexed<G>(s, t, first_drawn<G>(s));
}

int ceil_div(int a, int b) { return a <= 0 ? -((-a) / b) : (a + b - 1) / b; }

// Reads one plane into the chunky row as bit p of each pixel, a byte (eight
// pixels) at a time through the spread table.
void fetch_plane(uint8_t* pix, int p, uint32_t address, int bytes, int first_pixel) {
    const int room = (PLANE_ROW_PIXELS - first_pixel + 7) / 8;   // pixels past the row are dropped
    if (bytes > room) bytes = room;
    if (bytes <= 0) return;
    uint8_t* out = pix + first_pixel;
    if ((address & (CHIP_SIZE - 1)) + uint32_t(bytes) <= CHIP_SIZE) {
        const uint8_t* src = bus::chip() + (address & (CHIP_SIZE - 1));
        for (int i = 0; i < bytes; ++i, out += 8) {
            uint64_t chunk;
            std::memcpy(&chunk, out, 8);
            chunk |= spread[src[i]] << p;
            std::memcpy(out, &chunk, 8);
        }
        return;
    }
    for (int i = 0; i < bytes; ++i, out += 8) {   // the fetch wraps at the end of chip memory
        uint64_t chunk;
        std::memcpy(&chunk, out, 8);
        chunk |= spread[chip_dma_r8(address + uint32_t(i))] << p;
        std::memcpy(out, &chunk, 8);
    }
}

#if KV_RENDER_SSE2
// The planes' bytes of sixteen groups interleaved, plane 8 first: groups
// 2k and 2k + 1 in word k.
inline void interleave_planes(const __m128i (&a)[8], __m128i (&groups)[8]) {
    // Pairs of planes per group, then fours, then all eight.
    const __m128i b0 = _mm_unpacklo_epi8(a[0], a[1]), b1 = _mm_unpackhi_epi8(a[0], a[1]);
    const __m128i b2 = _mm_unpacklo_epi8(a[2], a[3]), b3 = _mm_unpackhi_epi8(a[2], a[3]);
    const __m128i b4 = _mm_unpacklo_epi8(a[4], a[5]), b5 = _mm_unpackhi_epi8(a[4], a[5]);
    const __m128i b6 = _mm_unpacklo_epi8(a[6], a[7]), b7 = _mm_unpackhi_epi8(a[6], a[7]);
    const __m128i c0 = _mm_unpacklo_epi16(b0, b2), c1 = _mm_unpackhi_epi16(b0, b2);
    const __m128i c2 = _mm_unpacklo_epi16(b1, b3), c3 = _mm_unpackhi_epi16(b1, b3);
    const __m128i c4 = _mm_unpacklo_epi16(b4, b6), c5 = _mm_unpackhi_epi16(b4, b6);
    const __m128i c6 = _mm_unpacklo_epi16(b5, b7), c7 = _mm_unpackhi_epi16(b5, b7);
    groups[0] = _mm_unpacklo_epi32(c0, c4), groups[1] = _mm_unpackhi_epi32(c0, c4);
    groups[2] = _mm_unpacklo_epi32(c1, c5), groups[3] = _mm_unpackhi_epi32(c1, c5);
    groups[4] = _mm_unpacklo_epi32(c2, c6), groups[5] = _mm_unpackhi_epi32(c2, c6);
    groups[6] = _mm_unpacklo_epi32(c3, c7), groups[7] = _mm_unpackhi_epi32(c3, c7);
}

// Each 64-bit word's bit matrix (byte r, bit f) turned about its other
// diagonal, to (byte 7 - f, bit 7 - r): the planes' bytes of a group, plane 8
// first, become the group's eight pixel values.
inline __m128i flip_other_diagonal(__m128i x) {
    const __m128i k4 = _mm_set1_epi64x(int64_t(0xF0F0F0F00F0F0F0Full));
    const __m128i k2 = _mm_set1_epi64x(int64_t(0xCCCC0000CCCC0000ull));
    const __m128i k1 = _mm_set1_epi64x(int64_t(0xAA00AA00AA00AA00ull));
    __m128i t = _mm_xor_si128(x, _mm_slli_epi64(x, 36));
    x = _mm_xor_si128(x, _mm_and_si128(k4, _mm_xor_si128(t, _mm_srli_epi64(x, 36))));
    t = _mm_and_si128(k2, _mm_xor_si128(x, _mm_slli_epi64(x, 18)));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 18)));
    t = _mm_and_si128(k1, _mm_xor_si128(x, _mm_slli_epi64(x, 9)));
    return _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 9)));
}

// The planes' bytes at i (sixteen of each, or eight when half), the highest
// plane first and the planes past count as zeros, interleaved into groups:
// what both ways of turning the bit matrices start from.
[[gnu::always_inline]] inline void gather_planes(__m128i (&groups)[8], const uint8_t* const* src,
                                                 int count, int i, bool half) {
    __m128i a[8];
    for (int p = 0; p < 8; ++p) {
        const __m128i* at = reinterpret_cast<const __m128i*>(src[p] + i);
        a[7 - p] = p >= count ? _mm_setzero_si128()
                   : half     ? _mm_loadl_epi64(at)
                              : _mm_loadu_si128(at);
    }
    interleave_planes(a, groups);
}

// The plain code's plane combining, as the bit-matrix step below but with
// the matrices turned by shifts. Returns the bytes done.
int combine_planes_shifts(uint8_t* out, const uint8_t* const* src, int count, int bytes) {
    __m128i groups[8];
    int i = 0;
    for (; i + 16 <= bytes; i += 16, out += 128) {
        gather_planes(groups, src, count, i, false);
        for (int k = 0; k < 8; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             flip_other_diagonal(groups[k]));
    }
    if (i + 8 <= bytes) {  // the low halves: groups 0-7 land in words 0-3
        gather_planes(groups, src, count, i, true);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             flip_other_diagonal(groups[k]));
        i += 8;
    }
    return i;
}
#endif

#if KV_RENDER_VECTOR
// Sixteen bytes of every plane a step, 128 pixels, then eight: the planes'
// bytes of each group of eight pixels interleaved into one 64-bit word, whose
// bit matrix one affine step turns around into the eight pixel values.
// Returns the bytes done.
KV_BIT_MATRIX int combine_planes_bit_matrix(uint8_t* out, const uint8_t* const* src, int count,
                                            int bytes) {
    // Byte j picks pixel j's bit of each plane byte.
    const __m128i pick = _mm_set1_epi64x(0x0102040810204080ll);
    __m128i groups[8];
    int i = 0;
    for (; i + 16 <= bytes; i += 16, out += 128) {
        gather_planes(groups, src, count, i, false);
        for (int k = 0; k < 8; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_gf2p8affine_epi64_epi8(pick, groups[k], 0));
    }
    if (i + 8 <= bytes) {  // the low halves: groups 0-7 land in words 0-3
        gather_planes(groups, src, count, i, true);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_gf2p8affine_epi64_epi8(pick, groups[k], 0));
        i += 8;
    }
    return i;
}
#endif

// Pixels [begin, end) of the chunky row set to 0: a few words, which is
// quicker than a call or a string store for the short runs of a line.
inline void clear_pixels(uint8_t* pix, int begin, int end) {
    const uint64_t zero = 0;
    for (; begin + 8 <= end; begin += 8) std::memcpy(pix + begin, &zero, 8);
    for (; begin < end; ++begin) pix[begin] = 0;
}

// The whole sixteen- and eight-byte steps of plane combining on the vector
// units there are; returns the bytes done.
int combine_planes_wide(uint8_t* out, const uint8_t* const* src, int count, int bytes) {
#if KV_RENDER_VECTOR
    if (vector_units.bit_matrix) return combine_planes_bit_matrix(out, src, count, bytes);
#endif
#if KV_RENDER_SSE2
    return combine_planes_shifts(out, src, count, bytes);
#else
    return 0;
#endif
}

// The chunky row of the line being drawn, kept after it for the sprites and
// playfield_marker.  The room before it is for the sprites' whole-register
// reads, which may start left of the first pixel (their lanes there masked off).
constexpr int LINE_PIXELS_FRONT = 128;
alignas(64) uint8_t line_pixels[LINE_PIXELS_FRONT + PLANE_ROW_PIXELS + PLANE_ROW_PAD + 64];
PlayfieldColumns last_line_columns;

// A plane left out of a fetch reads as this.
constexpr uint8_t no_plane[(PLANE_ROW_PIXELS + 7) / 8] = {};

// The planes of `planes` (bit p for plane p + 1; the others read as 0), all
// at the same scroll: each group of eight pixels is put together from every
// plane's byte and stored once, and only the pixels [0, clear_end) the fetch
// does not reach are cleared.  False (nothing done) when a plane's fetch
// wraps at the end of chip memory.
bool fetch_planes_together(uint8_t* pix, int count, unsigned planes, int bytes, int first_pixel,
                           int clear_end) {
    const uint32_t* const bplpt = chipset::state->regs.bplpt;
    const int room = (PLANE_ROW_PIXELS - first_pixel + 7) / 8;
    if (bytes > room) bytes = room;
    if (bytes < 0) bytes = 0;
    const uint8_t* src[8];
    for (int p = 0; p < count; ++p) {
        if (!(planes >> p & 1)) {
            src[p] = no_plane;
            continue;
        }
        const uint32_t a = bplpt[p] & (CHIP_SIZE - 1);
        if (a + uint32_t(bytes) > CHIP_SIZE) return false;
        src[p] = bus::chip() + a;
    }
    const int fetched_end = first_pixel + 8 * bytes;
    clear_pixels(pix, 0, std::min(first_pixel, clear_end));
    clear_pixels(pix, fetched_end, clear_end);
    uint8_t* out = pix + first_pixel;
    int i = combine_planes_wide(out, src, count, bytes);
    out += 8 * i;
    for (; i < bytes; ++i, out += 8) {
        uint64_t chunk = spread[src[0][i]];
        for (int p = 1; p < count; ++p) chunk |= spread[src[p][i]] << p;
        std::memcpy(out, &chunk, 8);
    }
    return true;
}

// Odd planes (1, 3, 5, 7) at playfield 1's scroll, even planes at playfield
// 2's: each playfield's planes put together on their own, then the two rows
// joined.
bool fetch_playfields_apart(uint8_t* pix, int count, int bytes, int d1, int d2, int clear_end) {
    alignas(16) uint8_t pf2[PLANE_ROW_PIXELS + PLANE_ROW_PAD];
    if (!fetch_planes_together(pix, count, 0x55, bytes, d1, clear_end) ||
        !fetch_planes_together(pf2, count, 0xAA, bytes, d2, clear_end))
        return false;
    int j = 0;
    for (; j + 8 <= clear_end; j += 8) {
        uint64_t a, b;
        std::memcpy(&a, pix + j, 8);
        std::memcpy(&b, pf2 + j, 8);
        a |= b;
        std::memcpy(pix + j, &a, 8);
    }
    for (; j < clear_end; ++j) pix[j] |= pf2[j];
    return true;
}

void line_debug(const uint16_t* custom, int line, const DisplayWindow& w, bool active) {
    const int linedbg = debug_options->line_debug;
    if (linedbg < 0 || uint64_t(linedbg) != bus::clock->frame_no || line < 246 || line > 269)
        return;
    std::fprintf(stderr, "L%d con0=%04x vs=%x ve=%x dma=%d cop_pc=%06x\n", line,
                 unsigned(custom[dreg::BPLCON0]), unsigned(w.vstart), unsigned(w.vstop),
                 active ? 1 : 0, unsigned(chipset::state->copper.pc));
}

}  // namespace

void render_allow_vector_units(bool allow) {
    vector_units = allow ? vector_units_present : VectorUnits{};
}

void color_write(int reg_index, uint16_t value) {
    chipset::State& S = *chipset::state;
    const uint32_t con3 = S.regs.custom[dreg::BPLCON3];
    const uint32_t bank = (con3 >> 13) & 7;
    uint32_t& entry = S.display.palette[bank * 32 + (uint32_t(reg_index) & 31)];
    const uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
    if (con3 & (1u << 9)) {   // LOCT: only the low nibbles change
        entry = (entry & 0xF0F0F0) | r << 16 | g << 8 | b;
    } else {
        entry = r * 0x110000 + g * 0x1100 + b * 0x11;
    }
}

void render_line(int line) {
    const DebugOptions& debug = *debug_options;
    if (debug.no_render) return;
    if (line < FB_FIRST_LINE || line > FB_FIRST_LINE + FB_ROWS - 1) return;
    const int row_index = line - FB_FIRST_LINE;
    chipset::State& S = *chipset::state;
    const uint16_t* const custom = S.regs.custom;
    uint32_t* const bplpt = S.regs.bplpt;
    uint32_t* row = chipset::output->picture + size_t(row_index) * FB_COLS;

    const DisplayWindow w = display_window(S.regs);
    const uint32_t con0 = custom[dreg::BPLCON0];
    const uint32_t con2 = custom[dreg::BPLCON2];
    const uint32_t con3 = custom[dreg::BPLCON3];
    const uint32_t border = (con3 & (1u << 5)) ? 0 : S.display.palette[0];
    // Columns [drawn_begin, drawn_end) get their pixels below; the rest is border.
    int drawn_begin = 0, drawn_end = 0;
    auto fill_border = [&] {
#if KV_RENDER_VECTOR
        if (vector_units.wide) {
            fill_columns_wide(row, 0, drawn_begin, border);
            fill_columns_wide(row, drawn_end, FB_COLS, border);
            return;
        }
#endif
        std::fill(row, row + drawn_begin, border);
        std::fill(row + drawn_end, row + FB_COLS, border);
    };
    PlayfieldColumns& shown = last_line_columns;
    shown = PlayfieldColumns{};

    const int count = std::min(bitplane_count_field(custom), 8);
    const uint16_t dmacon = S.regs.dmacon;
    const bool active = (dmacon & (DMA_MASTER | DMA_BITPLANES)) == (DMA_MASTER | DMA_BITPLANES) &&
                        count > 0 && w.vstart <= line && line < w.vstop;
    if (debug.line_debug >= 0) line_debug(custom, line, w, active);

    if (!active) {
        fill_border();
        chipset::output->wide_rows[row_index] = 0;
    } else {
        const bool shres = con0 & (1u << 6);
        const bool hires = !shres && (con0 & (1u << 15));
        // Powers of two all: shifts instead of divisions.
        const int g_shift = shres ? 2 : hires ? 1 : 0;
        const int G = 1 << g_shift;
        const int fmode = custom[dreg::FMODE] & 3;
        const int fetch_shift = fmode == 0 ? 0 : fmode == 3 ? 2 : 1;
        const int fetch_words = 1 << fetch_shift;
        const int block_shift = (shres ? 1 : hires ? 2 : 3) + fetch_shift;
        const int block = 1 << block_shift;

        const int start = custom[dreg::DDFSTRT] & 0xFC;
        const int stop = custom[dreg::DDFSTOP] & 0xFC;
        const int span = stop >= start
                             ? (((stop - start + block - 1) >> block_shift) + 1) << block_shift
                             : block;
        const int pixels = 2 * G * span;
        const int words = ((ceil_div(pixels, 16) + fetch_words - 1) >> fetch_shift) << fetch_shift;

        const int d1 = pf1_delay(custom) * G, d2 = pf2_delay(custom) * G;
        const int j_total = pixels + 64 * G;
        uint8_t* const pix = line_pixels + LINE_PIXELS_FRONT;
        const int clear_end = std::min(PLANE_ROW_PIXELS + PLANE_ROW_PAD,
                                       std::max(j_total, std::max(d1, d2) + 16 * words));

        const uint32_t p1_before = bplpt[0], p2_before = bplpt[1];
        const int32_t mod1 = int16_t(custom[dreg::BPL1MOD]);
        const int32_t mod2 = int16_t(custom[dreg::BPL2MOD]);
        // Odd planes (1, 3, 5, 7) scroll with playfield 1, even planes with playfield 2.
        const bool together =
            (count == 1 || d1 == d2)
                ? fetch_planes_together(pix, count, 0xFF, 2 * words, d1, clear_end)
                : fetch_playfields_apart(pix, count, 2 * words, d1, d2, clear_end);
        if (!together) {
            std::memset(pix, 0, size_t(clear_end));
            for (int p = 0; p < count; ++p)
                fetch_plane(pix, p, bplpt[p], 2 * words, (p & 1) ? d2 : d1);
        }
        for (int p = 0; p < count; ++p) bplpt[p] += uint32_t(2 * words + ((p & 1) ? mod2 : mod1));

        Mode mode = Mode::Normal;
        if (con0 & (1u << 11)) mode = count == 8 ? Mode::Ham8 : Mode::Ham6;
        else if (con0 & (1u << 10)) mode = Mode::Dual;
        else if (count == 6 && !(con2 & (1u << 9))) mode = Mode::HalfBrite;

        // Pixel j sits at beam position 2*start + 17 + j/G and column x0 + 2j/G.
        const int x0 = 4 * start - 142;
        const int h0 = 2 * start + 17;
        const int j0 = std::max({0, ceil_div(-x0 * G, 2), G * (w.hstart - h0)});
        const int j1 = std::min({j_total, PLANE_ROW_PIXELS, ceil_div((FB_COLS - x0) * G, 2),
                           G * (w.hstop - h0)});
        if (j0 < j1) {
            const int j_first = G == 4 ? j0 + (j0 & 1) : j0;
            const int j_last = G == 4 ? (j1 - 1) & ~1 : j1 - 1;
            if (j_first <= j_last) {
                drawn_begin = x0 + ((2 * j_first) >> g_shift);
                drawn_end = x0 + ((2 * j_last) >> g_shift) + (G == 1 ? 2 : 1);
            }
        }
        fill_border();
        if (drawn_begin < drawn_end) {
            const ColumnKind kind = mode == Mode::Dual                         ? ColumnKind::Dual
                                    : mode == Mode::Ham6 || mode == Mode::Ham8 ? ColumnKind::Ham
                                                                               : ColumnKind::Single;
            shown = PlayfieldColumns{pix, x0, g_shift, drawn_begin, drawn_end, kind};
            const LineSetup s{pix, row, j0, j1, x0, uint32_t(custom[dreg::BPLCON4] >> 8)};
            const uint32_t pf2of = uint32_t(pf2of_tab[(con3 >> 10) & 7]);
            const bool pf2pri = con2 & (1u << 6);
            if (G == 1) draw_mode<1>(mode, s, count, pf2of, pf2pri, border);
            else if (G == 2) draw_mode<2>(mode, s, count, pf2of, pf2pri, border);
            else draw_mode<4>(mode, s, count, pf2of, pf2pri, border);
        }
        widescreen_row(row_index, p1_before, p2_before, w);
    }

    if ((dmacon & (DMA_MASTER | DMA_SPRITES)) == (DMA_MASTER | DMA_SPRITES))
        draw_sprites(row, shown);
}

int playfield_marker(int column) { return marker_of_column(last_line_columns, column); }
