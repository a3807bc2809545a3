// Sprite DMA and sprite drawing with priority against the playfields.
#include <algorithm>
#include <cstring>

#include "chipset/display.h"
#include "chipset/display_internal.h"

namespace {

constexpr int SPRITE_FIRST_LINE = 25;

enum SpriteState { FETCH_CONTROL = 0, WAITING = 1, DISPLAYING = 2, FINISHED = 3 };

int sprite_width(const uint16_t* custom) {
    const int w = (custom[dreg::FMODE] >> 2) & 3;
    return w == 0 ? 16 : w == 3 ? 64 : 32;
}

using chipset::Sprites;

int vstart_of(const Sprites& spr, int n) {
    return int((spr.pos[n] >> 8) | ((spr.ctl[n] >> 2) & 1) << 8);
}
int vstop_of(const Sprites& spr, int n) {
    return int((spr.ctl[n] >> 8) | ((spr.ctl[n] >> 1) & 1) << 8);
}
int hstart_of(const Sprites& spr, int n) {
    return int((spr.pos[n] & 0xFF) << 1 | (spr.ctl[n] & 1));
}
bool attached(const Sprites& spr, int n) { return spr.ctl[n] & 0x80; }

uint64_t fetch_words(uint32_t address, int words) {
    uint64_t v = 0;
    for (int i = 0; i < words; ++i) v = v << 16 | chip_dma_r16(address + 2 * uint32_t(i));
    return v;
}

void control_fetch(Sprites& spr, uint32_t& pointer, int n, int words) {
    spr.pos[n] = uint16_t(chip_dma_r16(pointer));
    spr.ctl[n] = uint16_t(chip_dma_r16(pointer + 2 * uint32_t(words)));
    pointer += 4 * uint32_t(words);
    spr.state[n] = (spr.pos[n] == 0 && spr.ctl[n] == 0) ? FINISHED : WAITING;
}

void data_fetch(Sprites& spr, uint32_t& pointer, int n, int words) {
    spr.data[n] = fetch_words(pointer, words);
    spr.datb[n] = fetch_words(pointer + 2 * uint32_t(words), words);
    pointer += 4 * uint32_t(words);
}

void sprite_step(Sprites& spr, uint32_t& pointer, int n, int line, int words) {
    switch (spr.state[n]) {
        case FETCH_CONTROL:
            control_fetch(spr, pointer, n, words);
            return;
        case WAITING:
            if (vstart_of(spr, n) != line) return;
            spr.state[n] = DISPLAYING;
            [[fallthrough]];
        case DISPLAYING:
            if (line < vstop_of(spr, n)) {
                data_fetch(spr, pointer, n, words);
                return;
            }
            spr.data[n] = spr.datb[n] = 0;
            control_fetch(spr, pointer, n, words);
            if (spr.state[n] == WAITING && vstart_of(spr, n) == line) {
                spr.state[n] = DISPLAYING;
                data_fetch(spr, pointer, n, words);
            }
            return;
        default:
            return;
    }
}

}  // namespace

void sprite_dma_line(int line) {
    chipset::State& S = *chipset::state;
    if ((S.regs.dmacon & (DMA_MASTER | DMA_SPRITES)) != (DMA_MASTER | DMA_SPRITES)) return;
    if (line < SPRITE_FIRST_LINE) return;
    const int words = sprite_width(S.regs.custom) / 16;
    Sprites& spr = S.sprites;
    for (int n = 0; n < 8; ++n) {
        if (line == SPRITE_FIRST_LINE) {
            spr.state[n] = FETCH_CONTROL;
            control_fetch(spr, S.regs.sprpt[n], n, words);
        } else {
            sprite_step(spr, S.regs.sprpt[n], n, line, words);
        }
    }
}

namespace {

#if KV_RENDER_VECTOR
// Columns 16 Q to 16 Q + 15 of a step: the colours of the pixels drawn.
// Stored under the mask whether or not it is empty, which costs less than
// a branch that the sprites' data makes hard to foresee.
template <int Q>
KV_WIDE inline void colour_quarter(uint32_t* out, __mmask64 drawn, __m512i px, __m512i colours) {
    const __mmask16 part = __mmask16(drawn >> (16 * Q));
    const __m128i quarter = _mm512_maskz_extracti32x4_epi32(0xF, px, Q);
    const __m512i index = _mm512_maskz_cvtepu8_epi32(0xFFFF, quarter);
    _mm512_mask_storeu_epi32(out + 16 * Q, part,
                             _mm512_maskz_permutexvar_epi32(0xFFFF, index, colours));
}

// Bits [lo, hi) of a column mask, 0 <= lo < hi <= 64.
inline __mmask64 column_bits(int lo, int hi) {
    const uint64_t below_hi = hi == 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1;
    return __mmask64(below_hi & ~((uint64_t(1) << lo) - 1));
}

// Which of columns [x, x + 64) show playfield 1 and which playfield 2, from
// the line's pixel values.  The reads start at the pixel of column x, which
// may lie left of the first pixel: only the lanes of drawn columns are read.
KV_WIDE inline void playfield_masks_wide(const PlayfieldColumns& pf, int x, __mmask64& pf1,
                                         __mmask64& pf2) {
    pf1 = pf2 = 0;
    const int lo = std::max(x, pf.begin) - x, hi = std::min(x + 64, pf.end) - x;
    if (lo >= hi) return;
    const __mmask64 drawn = column_bits(lo, hi);
    if (pf.kind == ColumnKind::Ham) {
        pf1 = drawn;
        return;
    }
    __m512i v;  // the pixel value of each column
    if (pf.g_shift == 1) {
        v = _mm512_maskz_loadu_epi8(drawn, pf.pix + pixel_of_column(pf, x));
    } else if (pf.g_shift == 0 && ((x - pf.x0) & 1) == 0) {
        // Two columns a pixel, pairs starting on even columns as sprites and
        // the drawn range do: 32 values read and each put in two bytes.
        const __m256i half = _mm512_castsi512_si256(_mm512_maskz_loadu_epi8(
            __mmask64(column_bits(lo / 2, hi / 2)), pf.pix + pixel_of_column(pf, x)));
        const __m512i words = _mm512_cvtepu8_epi16(half);
        v = _mm512_or_si512(words, _mm512_slli_epi16(words, 8));
    } else {  // super-high resolution: column by column
        for (int c = lo; c < hi; ++c) {
            const int m = marker_of_column(pf, x + c);
            if (m == 1) pf1 |= __mmask64(1) << c;
            if (m == 2) pf2 |= __mmask64(1) << c;
        }
        return;
    }
    if (pf.kind == ColumnKind::Dual) {
        pf1 = _mm512_test_epi8_mask(v, _mm512_set1_epi8(0x55));
        pf2 = _mm512_test_epi8_mask(v, _mm512_set1_epi8(char(0xAA))) & ~pf1;
    } else {
        pf1 = _mm512_test_epi8_mask(v, v);
    }
}

// Lane c of a step reads pixel c >> PixelShift: byte (c >> PixelShift) / 8 of
// a word whose bytes were reversed, bit 7 - (c >> PixelShift) % 8.
template <int PixelShift>
struct alignas(64) PlaneLanes {
    uint8_t byte[64], bit[64];
    constexpr PlaneLanes() : byte{}, bit{} {
        for (int c = 0; c < 64; ++c) {
            const int k = c >> PixelShift;
            byte[c] = uint8_t(k / 8);
            bit[c] = uint8_t(0x80 >> (k % 8));
        }
    }
};
template <int PixelShift>
inline constexpr PlaneLanes<PixelShift> plane_lanes{};

// The columns of a step that show a one bit of a sprite plane, whose pixels
// are the word's bits from the top, the step's first column at pixel `from`.
// Worked out in registers: the sprite's pixels are not stored and read back.
template <int PixelShift>
KV_WIDE inline __mmask64 plane_columns(uint64_t word_at_top, int from) {
    const uint64_t word = from >= 64 ? 0 : word_at_top << from;
    const __m512i bytes = _mm512_set1_epi64(int64_t(__builtin_bswap64(word)));
    const PlaneLanes<PixelShift>& lanes = plane_lanes<PixelShift>;
    const __m512i picked = _mm512_shuffle_epi8(bytes, _mm512_load_si512(lanes.byte));
    return _mm512_test_epi8_mask(picked, _mm512_load_si512(lanes.bit));
}

// One sprite's columns [x_begin, x_end) over the row, 64 columns a step: its
// planes' words (bits 0-1 of a pixel, with 2-3 for an attached pair), pixel 0
// at the top bit and at column `first`, say where it shows; the playfields
// where it is in front; its colours come from the sixteen palette entries
// from `base` on.
template <int PixelShift, bool Pair>
KV_WIDE void merge_sprite_wide(uint32_t* row, const PlayfieldColumns& playfields,
                               const uint64_t (&planes)[4], int first, int x_begin, int x_end,
                               uint8_t base, bool over_pf1, bool over_pf2) {
    const uint32_t* const palette = chipset::state->display.palette;
    const int entries = std::min(16, 256 - base);
    const __m512i colours =
        _mm512_maskz_loadu_epi32(__mmask16((1u << entries) - 1), palette + base);
    for (int x = x_begin; x < x_end; x += 64) {
        const int n = std::min(64, x_end - x);
        const __mmask64 range = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
        const int from = (x - first) >> PixelShift;
        const __mmask64 b0 = plane_columns<PixelShift>(planes[0], from) & range;
        const __mmask64 b1 = plane_columns<PixelShift>(planes[1], from) & range;
        __mmask64 shown = b0 | b1;
        __m512i px = _mm512_or_si512(_mm512_maskz_mov_epi8(b0, _mm512_set1_epi8(1)),
                                     _mm512_maskz_mov_epi8(b1, _mm512_set1_epi8(2)));
        if constexpr (Pair) {
            const __mmask64 b2 = plane_columns<PixelShift>(planes[2], from) & range;
            const __mmask64 b3 = plane_columns<PixelShift>(planes[3], from) & range;
            shown |= b2 | b3;
            px = _mm512_or_si512(px,
                                 _mm512_or_si512(_mm512_maskz_mov_epi8(b2, _mm512_set1_epi8(4)),
                                                 _mm512_maskz_mov_epi8(b3, _mm512_set1_epi8(8))));
        }
        if (!shown) continue;
        __mmask64 pf1, pf2;
        playfield_masks_wide(playfields, x, pf1, pf2);
        const __mmask64 behind = (over_pf1 ? 0 : pf1) | (over_pf2 ? 0 : pf2);
        const __mmask64 drawn = shown & ~behind;
        colour_quarter<0>(row + x, drawn, px, colours);
        if (n > 16) colour_quarter<1>(row + x, drawn, px, colours);
        if (n > 32) colour_quarter<2>(row + x, drawn, px, colours);
        if (n > 48) colour_quarter<3>(row + x, drawn, px, colours);
    }
}
#endif

}  // namespace

// Drawing from the highest-numbered sprite down leaves the lowest-numbered one
// on top. Its pair number is also the lowest, so when it hides behind a
// playfield every sprite under it would hide too: priority can be decided per
// sprite as it is drawn.
void draw_sprites(uint32_t* row, const PlayfieldColumns& playfields) {
    chipset::State& S = *chipset::state;
    const uint16_t* custom = S.regs.custom;
    const uint32_t* palette = S.display.palette;
    const Sprites& spr = S.sprites;
    const int width = sprite_width(custom);
    const uint32_t con3 = custom[dreg::BPLCON3];
    const int pixel_shift = ((con3 >> 6) & 3) < 2 ? 1 : 0;  // 2 or 1 columns per pixel
    const uint32_t con4 = custom[dreg::BPLCON4];
    const uint32_t odd_bank = (con4 & 0xF) * 16, even_bank = ((con4 >> 4) & 0xF) * 16;
    const int pf1p = int(custom[dreg::BPLCON2] & 7), pf2p = int((custom[dreg::BPLCON2] >> 3) & 7);

    for (int n = 7; n >= 0; --n) {
        if (spr.state[n] != DISPLAYING) continue;
        const bool odd = n & 1;
        if (!odd && spr.state[n + 1] == DISPLAYING && attached(spr, n + 1)) continue;
        const bool pair = odd && attached(spr, n);
        const int first = 2 * hstart_of(spr, n) - 176;
        const int x_begin = std::max(first, 0),
                  x_end = std::min(first + (width << pixel_shift), FB_COLS);
        if (x_begin >= x_end) continue;
        // Attached: bits 0-1 from the even sprite, 2-3 from the odd one.
        const uint64_t p0 = pair ? spr.data[n - 1] : spr.data[n],
                       p1 = pair ? spr.datb[n - 1] : spr.datb[n];
        const uint64_t p2 = pair ? spr.data[n] : 0, p3 = pair ? spr.datb[n] : 0;
        const uint8_t base =
            uint8_t(pair ? odd_bank : (odd ? odd_bank : even_bank) + uint32_t(n / 2) * 4);
        const uint8_t pair_no = uint8_t(n / 2);
        // Shown over marker 0 (background), 1 (playfield 1), 2 (playfield 2); 3 never occurs.
        const bool over[4] = {true, pair_no < pf1p, pair_no < pf2p, false};
#if KV_RENDER_VECTOR
        if (vector_units.wide) {
            const int top = 64 - width;
            const uint64_t planes[4] = {p0 << top, p1 << top, p2 << top, p3 << top};
            const bool pf1 = over[1], pf2 = over[2];
            if (pixel_shift && pair)
                merge_sprite_wide<1, true>(row, playfields, planes, first, x_begin, x_end, base,
                                           pf1, pf2);
            else if (pixel_shift)
                merge_sprite_wide<1, false>(row, playfields, planes, first, x_begin, x_end, base,
                                            pf1, pf2);
            else if (pair)
                merge_sprite_wide<0, true>(row, playfields, planes, first, x_begin, x_end, base,
                                           pf1, pf2);
            else
                merge_sprite_wide<0, false>(row, playfields, planes, first, x_begin, x_end, base,
                                            pf1, pf2);
            continue;
        }
#endif
        alignas(8) uint8_t pixels[64];
        for (int i = 0; i < width / 8; ++i) {
            const int shift = width - 8 * (i + 1);
            const uint64_t eight =
                spread[(p0 >> shift) & 0xFF] | spread[(p1 >> shift) & 0xFF] << 1 |
                spread[(p2 >> shift) & 0xFF] << 2 | spread[(p3 >> shift) & 0xFF] << 3;
            std::memcpy(pixels + 8 * i, &eight, 8);
        }
        for (int x = x_begin; x < x_end; ++x) {
            const uint32_t px = pixels[(x - first) >> pixel_shift];
            if (px && over[marker_of_column(playfields, x)]) row[x] = palette[uint8_t(base + px)];
        }
    }
}
