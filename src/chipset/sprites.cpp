// Sprite DMA and sprite drawing with priority against the playfields.
#include <cstring>

#include "chipset/display.h"
#include "chipset/display_internal.h"

uint16_t spr_pos[8], spr_ctl[8];
uint64_t spr_data[8], spr_datb[8];
int spr_state[8];
uint8_t spbuf[FB_COLS];
uint8_t sppair[FB_COLS];

namespace {

constexpr int SPRITE_FIRST_LINE = 25;

enum SpriteState { FETCH_CONTROL = 0, WAITING = 1, DISPLAYING = 2, FINISHED = 3 };

int sprite_width() {
    const int w = (custom[dreg::FMODE] >> 2) & 3;
    return w == 0 ? 16 : w == 3 ? 64 : 32;
}

int vstart_of(int n) { return int((spr_pos[n] >> 8) | ((spr_ctl[n] >> 2) & 1) << 8); }
int vstop_of(int n) { return int((spr_ctl[n] >> 8) | ((spr_ctl[n] >> 1) & 1) << 8); }
int hstart_of(int n) { return int((spr_pos[n] & 0xFF) << 1 | (spr_ctl[n] & 1)); }
bool attached(int n) { return spr_ctl[n] & 0x80; }

uint64_t fetch_words(uint32_t address, int words) {
    uint64_t v = 0;
    for (int i = 0; i < words; ++i) v = v << 16 | chip_dma_r16(address + 2 * uint32_t(i));
    return v;
}

void control_fetch(int n, int words) {
    spr_pos[n] = uint16_t(chip_dma_r16(sprpt[n]));
    spr_ctl[n] = uint16_t(chip_dma_r16(sprpt[n] + 2 * uint32_t(words)));
    sprpt[n] += 4 * uint32_t(words);
    spr_state[n] = (spr_pos[n] == 0 && spr_ctl[n] == 0) ? FINISHED : WAITING;
}

void data_fetch(int n, int words) {
    spr_data[n] = fetch_words(sprpt[n], words);
    spr_datb[n] = fetch_words(sprpt[n] + 2 * uint32_t(words), words);
    sprpt[n] += 4 * uint32_t(words);
}

void sprite_step(int n, int line, int words) {
    switch (spr_state[n]) {
        case FETCH_CONTROL:
            control_fetch(n, words);
            return;
        case WAITING:
            if (vstart_of(n) != line) return;
            spr_state[n] = DISPLAYING;
            [[fallthrough]];
        case DISPLAYING:
            if (line < vstop_of(n)) {
                data_fetch(n, words);
                return;
            }
            spr_data[n] = spr_datb[n] = 0;
            control_fetch(n, words);
            if (spr_state[n] == WAITING && vstart_of(n) == line) {
                spr_state[n] = DISPLAYING;
                data_fetch(n, words);
            }
            return;
        default:
            return;
    }
}

}  // namespace

void sprite_dma_line(int line) {
    if ((dmacon & (DMA_MASTER | DMA_SPRITES)) != (DMA_MASTER | DMA_SPRITES)) return;
    if (line < SPRITE_FIRST_LINE) return;
    const int words = sprite_width() / 16;
    for (int n = 0; n < 8; ++n) {
        if (line == SPRITE_FIRST_LINE) {
            spr_state[n] = FETCH_CONTROL;
            control_fetch(n, words);
        } else {
            sprite_step(n, line, words);
        }
    }
}

void draw_sprites(uint32_t* row) {
    std::memset(spbuf, 0, sizeof spbuf);
    const int width = sprite_width();
    const uint32_t con3 = custom[dreg::BPLCON3];
    const int cols_per_pixel = ((con3 >> 6) & 3) < 2 ? 2 : 1;
    const uint32_t con4 = custom[dreg::BPLCON4];
    const uint32_t odd_bank = (con4 & 0xF) * 16, even_bank = ((con4 >> 4) & 0xF) * 16;
    bool any = false;

    // Lowest-numbered sprite first; later sprites only fill free columns.
    for (int n = 0; n < 8; ++n) {
        if (spr_state[n] != DISPLAYING) continue;
        const bool odd = n & 1;
        if (!odd && spr_state[n + 1] == DISPLAYING && attached(n + 1)) continue;
        const bool pair = odd && attached(n);
        const uint64_t a0 = spr_data[n], b0 = spr_datb[n];
        const uint64_t a1 = pair ? spr_data[n - 1] : 0, b1 = pair ? spr_datb[n - 1] : 0;
        const uint32_t base = pair ? odd_bank : (odd ? odd_bank : even_bank) + uint32_t(n / 2) * 4;
        const int first = 2 * hstart_of(n) - 176;
        for (int k = 0; k < width; ++k) {
            const int bit = width - 1 - k;
            uint32_t px = uint32_t((a0 >> bit) & 1) | uint32_t((b0 >> bit) & 1) << 1;
            if (pair) px = uint32_t((a1 >> bit) & 1) | uint32_t((b1 >> bit) & 1) << 1 | px << 2;
            if (!px) continue;
            const uint8_t index = uint8_t(base + px);
            for (int c = 0; c < cols_per_pixel; ++c) {
                const int x = first + k * cols_per_pixel + c;
                if (x < 0 || x >= FB_COLS || spbuf[x]) continue;
                spbuf[x] = index;
                sppair[x] = uint8_t(n / 2);
                any = true;
            }
        }
    }
    if (!any) return;

    const int pf1p = int(custom[dreg::BPLCON2] & 7), pf2p = int((custom[dreg::BPLCON2] >> 3) & 7);
    for (int x = 0; x < FB_COLS; ++x) {
        if (!spbuf[x]) continue;
        const int m = linebuf[x];
        if (m == 0 || (m == 1 && sppair[x] < pf1p) || (m == 2 && sppair[x] < pf2p))
            row[x] = palette[spbuf[x]];
    }
}
