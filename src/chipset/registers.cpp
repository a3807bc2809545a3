// Custom-register file, interrupt level, beam registers and the per-line driver.
#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/time_split.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "chipset/pad.h"

namespace chipset {
// Gives state an object to point at from the start, so register accesses made before another State
// is set do not go through a null pointer.
State& unbound_state() {
    static State unbound{};
    return unbound;
}
Output& unbound_output() {
    static Output unbound{};
    return unbound;
}
State* state = &unbound_state();
Output* output = &unbound_output();
Host host;
}  // namespace chipset

namespace {

// High word replaces bits 16-31; low word replaces bits 0-15, always even.
void set_pointer_half(uint32_t& pointer, uint32_t offset, uint16_t value) {
    // Bit 1 of the offset tells the halves apart: 0x0001 to 0x0E0, then 0x2345 to 0x0E2, gives
    // 0x00012344.
    if (offset & 2)
        pointer = (pointer & 0xFFFF0000u) | (value & 0xFFFEu);
    else
        pointer = (pointer & 0x0000FFFFu) | (uint32_t(value) << 16);
}

// Bit 15 chooses between setting and clearing the other bits.
void set_clear(uint16_t& reg, uint16_t value) {
    // 0x8020 sets bit 5 and 0x0020 clears it; bits not named in the value keep their state.
    if (value & 0x8000)
        reg = uint16_t(reg | (value & 0x7FFF));
    else
        reg = uint16_t(reg & ~value);
}

// Blitter channel pointer registers in address order: C, B, A, D.
constexpr int blitter_channel_at[4] = {2, 1, 0, 3};

// Directions are encoded as mouse-counter bits, vertical ones XORed with horizontal ones: right
// alone gives 0x0003, down alone 0x0001, both together 0x0002.
uint16_t joy_counter_bits(uint32_t pad) {
    const uint16_t right = pad & 1, left = (pad >> 1) & 1;
    const uint16_t down = (pad >> 2) & 1, up = (pad >> 3) & 1;
    return uint16_t(right << 1 | left << 9 | (right ^ down) | (left ^ up) << 8);
}

// AUDxLCH/LCL, LEN, PER and VOL go straight into the channel record, so a
// state saved before the next line's audio step holds what was written.
void audio_register_write(int channel, uint32_t reg, uint16_t value) {
    AudChannel& c = chipset::state->audio.channel[channel];
    switch (reg) {
    case 0x0: case 0x2: set_pointer_half(c.location, reg, value); break;
    case 0x4: c.length = value; break;
    case 0x6: c.period = value; break;
    case 0x8: c.volume = value; break;
    default: break;  // AUDxDAT and the two unused words are only stored
    }
}

// stopped stays set after a MOVE to a register below 0x040 until copper_jump clears it.
bool copper_may_run(const chipset::State& S) {
    return (S.regs.dmacon & (DMAF_MASTER | DMAF_COPPER)) == (DMAF_MASTER | DMAF_COPPER) &&
           !S.copper.stopped;
}

}  // namespace

// Entry for register writes from both the bus and the copper. The set/clear registers return
// before the store into custom[], so their current values live only in their own fields.
void custom_w16(uint32_t offset, uint32_t value) {
    offset &= 0x1FE;
    const uint16_t v = uint16_t(value);
    const uint32_t index = offset >> 1;
    auto& R = chipset::state->regs;

    switch (offset) {
    // Bits 11-14 are not kept, as the read at 0x002 adds the blitter's status there.
    case 0x096: set_clear(R.dmacon, v); R.dmacon &= 0x07FF; return;
    case 0x09A: set_clear(R.intena, v); return;
    case 0x09C: set_clear(R.intreq, v); return;
    case 0x09E: set_clear(R.adkcon, v); return;
    // Replaces only the low byte of the word at 0x040 and keeps its high byte.
    case 0x05A:
        R.custom[0x040 >> 1] = uint16_t((R.custom[0x040 >> 1] & 0xFF00) | (v & 0x00FF));
        return;
    default: break;
    }

    // Stored before the decoding below, so that handlers reading custom[] find the new value.
    R.custom[index] = v;

    if (offset >= 0x048 && offset <= 0x056) {
        set_pointer_half(R.bltpt[blitter_channel_at[(offset - 0x048) >> 2]], offset, v);
        return;
    }
    if (offset >= 0x0A0 && offset <= 0x0DE) {
        // Each channel has 16 bytes: 0x0B6 is channel 1, register 6, its period.
        audio_register_write(int((offset - 0x0A0) >> 4), offset & 0xF, v);
        return;
    }
    if (offset >= 0x0E0 && offset <= 0x0FE) {
        set_pointer_half(R.bplpt[(offset - 0x0E0) >> 2], offset, v);
        return;
    }
    if (offset >= 0x120 && offset <= 0x13E) {
        set_pointer_half(R.sprpt[(offset - 0x120) >> 2], offset, v);
        return;
    }
    if (offset >= 0x180 && offset <= 0x1BE) {
        color_write(int((offset - 0x180) >> 1), v);
        return;
    }
    switch (offset) {
    case 0x034: cd32_potgo_write(v); break;
    // Rows in the upper ten bits, words in the lower six, zero meaning the maximum: 0x4014 is 256
    // rows of 20 words.
    case 0x058: do_blit((v >> 6) ? (v >> 6) : 1024, (v & 0x3F) ? (v & 0x3F) : 64); break;
    case 0x05E: {
        // The height comes from an earlier write to 0x05C; this width write starts the blit.
        const int height = R.custom[0x05C >> 1] & 0x7FFF;
        const int width = v & 0x7FF;
        do_blit(height ? height : 32768, width ? width : 2048);
        break;
    }
    case 0x080: case 0x082: set_pointer_half(R.cop1lc, offset, v); break;
    case 0x084: case 0x086: set_pointer_half(R.cop2lc, offset, v); break;
    // The value written is ignored. When the copper itself writes here, copper_run has already
    // advanced pc, so the jump target stands.
    case 0x088: copper_jump(R.cop1lc); break;
    case 0x08A: copper_jump(R.cop2lc); break;
    // Writing either window register drops DIWHIGH, so a program must write DIWHIGH after them for
    // its high bits to count.
    case 0x08E: case 0x090: R.diwhigh_valid = 0; break;
    case 0x1E4: R.diwhigh_valid = 1; break;
    default: break;  // stored only; read by the blitter, display and audio when they run
    }
}

void chipset_poke(uint32_t offset, uint32_t value) { custom_w16(offset & 0x1FE, value & 0xFFFF); }

uint32_t custom_r16(uint32_t offset) {
    const chipset::State& S = *chipset::state;
    switch (offset & 0x1FE) {
    case 0x002: {
        blitter_poll_irq();
        uint32_t v = S.regs.dmacon;
        if (S.blitter.bzero) v |= DMAF_BZERO;
        if (blitter_busy_now()) v |= DMAF_BBUSY;
        return v;
    }
    case 0x004:
        return 0x2200u | ((uint32_t(S.beam.v) >> 8) & 7) | uint32_t(bus::clock->frame_no & 1) << 15;
    case 0x006: return (uint32_t(S.beam.v) & 0xFF) << 8 | (uint32_t(S.beam.h) & 0xFF);
    case 0x00A: return joy_counter_bits(pad_bits(0));
    case 0x00C: return joy_counter_bits(pad_bits(1));
    case 0x010: return S.regs.adkcon;
    case 0x016: return cd32_potgor();
    case 0x018: return 0x3000;
    case 0x01C: return S.regs.intena;
    // Polled first, so that a request raised by the poll is already in the value returned.
    case 0x01E: blitter_poll_irq(); return S.regs.intreq;
    case 0x07C: return 0x00F8;
    default: return 0xFFFF;
    }
}

// Tested from the highest level down, so with bits 13 and 5 both pending and enabled the result is
// 6, not 3. Without the master enable nothing gets through.
int chipset_ipl() {
    const chipset::Registers& R = chipset::state->regs;
    if (!(R.intena & INTF_INTEN)) return 0;
    const unsigned r = R.intena & R.intreq & 0x3FFF;
    if (r & 0x2000) return 6;
    if (r & 0x1800) return 5;
    if (r & 0x0780) return 4;
    if (r & 0x0070) return 3;
    if (r & 0x0008) return 2;
    if (r & 0x0007) return 1;
    return 0;
}

namespace {
constexpr BusChipset CHIPSET_ON_BUS = {cia_r8, cia_w8, custom_r16, custom_w16, chipset_ipl};
// Connected as soon as the chipset is linked in, so that register accesses
// reach it even before a boot; chipset_init connects it again.
const bool chipset_connected = (bus_connect_chipset(CHIPSET_ON_BUS), true);
}  // namespace

void chipset_init() {
    (void)chipset_connected;
    bus_connect_chipset(CHIPSET_ON_BUS);
    chipset_power_on();
    audio_open_wav_from_options();
    chipset::State& S = *chipset::state;
    for (uint16_t& word : S.regs.custom) word = 0;
    for (CiaRecord& c : S.cia.unit) {
        c.ta_latch = 0xFFFF;
        c.tb_latch = 0xFFFF;
    }
}

// Runs one whole line in a fixed order: sprite fetches, copper up to 52, drawing, copper up to
// 226, audio, timers. Register changes made by the second copper pass therefore show from the next
// line on.
void chipset_line(int line) {
    chipset::State& S = *chipset::state;
    // Taken before total_lines is incremented, so it is the clock at this line's start.
    bus::clock->line_cck_base = S.beam.total_lines * CCK_PER_LINE;
    S.beam.total_lines += 1;
    blitter_poll_irq();
    S.beam.v = line;
    S.beam.h = 0;
    copper_new_line();
    // Must follow copper_new_line: the restart sets the position to 0, discarding what was carried
    // over.
    if (line == 0) {
        copper_frame_start();
        S.regs.intreq |= INTF_VERTB;
        cia_tod_tick(CIA_A);
        cia_int(CIA_A, 0x04);
    }
    cia_tod_tick(CIA_B);
    if ((S.regs.dmacon & (DMAF_MASTER | DMAF_SPRITE)) == (DMAF_MASTER | DMAF_SPRITE))
        sprite_dma_line(line);
    // A copper waiting for a later line is skipped, for both of the line's passes.
    if (copper_may_run(S) && !copper_idle_through(line)) copper_run(line, 52);
    S.beam.h = 64;
    frame_stat_line(line);
    {
        TimeSplitScope split(SPLIT_RENDER);
        render_line(line);
    }
    // Tested again because the first pass may have stopped the copper, switched off its DMA or
    // reached a WAIT for a later line.
    if (copper_may_run(S) && !copper_idle_through(line)) copper_run(line, 226);
    S.beam.h = 226;
    {
        TimeSplitScope split(SPLIT_AUDIO);
        audio_line();
    }
    cia_timers_line();
}
