// The chipset's section of the state file: registers, copper, blitter,
// sprites, CIAs, audio channels and the place in the CD track.
#include <cmath>
#include <cstring>
#include <vector>

#include "bus/state_io.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/state.h"

namespace {

using chipset::State;

// The section's fixed fields before the CD position, in file order, as
// members of State.
// clang-format off
#define CHIPSET_STATE_FIELDS(X)                                                              \
    X(regs.custom) X(beam.total_lines) X(display.palette) X(regs.diwhigh_valid) X(regs.bplpt) \
    X(regs.sprpt) X(regs.cop1lc) X(regs.cop2lc) X(regs.dmacon) X(regs.intena) X(regs.intreq)   \
    X(regs.adkcon) X(blitter.bzero) X(cia.unit) X(cia.eclk_acc) X(pad.cd32_mode)              \
    X(pad.cd32_shift) X(regs.bltpt) X(blitter.end) X(blitter.irq_pending) X(audio.channel)     \
    X(audio.outacc) X(copper.pc) X(copper.stopped) X(copper.waiting) X(copper.ir1)             \
    X(copper.ir2) X(copper.h) X(sprites.state) X(sprites.pos) X(sprites.ctl) X(sprites.data)   \
    X(sprites.datb)

// The CD's part after the position, in file order.
#define CHIPSET_STATE_CD_FIELDS(X)                                                             \
    X(audio.cd.track) X(audio.cd.left) X(audio.cd.paused) X(audio.cd.vol) X(audio.cd.vol_target) \
    X(audio.cd.vol_step)
// clang-format on

#define KV_SIZE(path) +sizeof(State::path)
constexpr size_t fixed_bytes() { return 0 CHIPSET_STATE_FIELDS(KV_SIZE); }
constexpr size_t cd_tail_bytes() { return 0 CHIPSET_STATE_CD_FIELDS(KV_SIZE); }
#undef KV_SIZE
constexpr size_t CD_TAIL_BYTES = 4 * 3 + 8 * 3;
static_assert(cd_tail_bytes() == CD_TAIL_BYTES);
static_assert(fixed_bytes() + 8 + CD_TAIL_BYTES == 2212);
static_assert(sizeof(int) == 4 && sizeof(double) == 8);

constexpr int SPRITE_STATES = 4;
constexpr uint32_t CHANNEL_WORDS_MAX = 0x10000;
constexpr int CD_TRACK_LIMIT = 100;  // track01 ... track99
// Between frames the copper stands a few clocks past the end of its last
// line at most; a position far beyond would stall it for that many lines.
constexpr int32_t COPPER_POSITION_MAX = 2 * 227;

// The section's values over im's (which keeps the rest); false when short.
bool parse(std::span<const uint8_t> section, State& im, int64_t& cd_position) {
    StateCursor in{section};
#define KV_TAKE(path) in.take(im.path);
    CHIPSET_STATE_FIELDS(KV_TAKE)
    in.take_position(cd_position);
    CHIPSET_STATE_CD_FIELDS(KV_TAKE)
#undef KV_TAKE
    return in.ok;
}

bool in_unit_range(double v) { return std::isfinite(v) && v >= 0.0 && v < 1.0; }

// Values that the emulation uses as indexes, loop bounds or multipliers.
bool plausible(const State& im) {
    // A pad clocked past the end of its table reads released at any count.
    for (int s : im.pad.cd32_shift)
        if (s < 0) return false;
    for (int s : im.sprites.state)
        if (s < 0 || s >= SPRITE_STATES) return false;
    for (const AudChannel& c : im.audio.channel) {
        if (c.active > 1 || c.byte_index > 1 || c.words_left > CHANNEL_WORDS_MAX) return false;
        if (c.active && c.words_left == 0) return false;
        if (!std::isfinite(c.phase) || c.phase < 0.0 || c.phase >= 65536.0) return false;
    }
    if (!in_unit_range(im.audio.outacc) || !in_unit_range(im.cia.eclk_acc)) return false;
    if (im.copper.h < 0 || im.copper.h > COPPER_POSITION_MAX) return false;
    const chipset::CdAudio& cd = im.audio.cd;
    if (cd.track < 0 || cd.track >= CD_TRACK_LIMIT) return false;
    for (double v : {cd.vol, cd.vol_target})
        if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
    return std::isfinite(cd.vol_step) && std::fabs(cd.vol_step) <= 1.0;
}

bool write_section(FILE* f) {
    const State& S = *chipset::state;
    bool ok = true;
#define KV_PUT(path) ok &= state_put(f, S.path);
    CHIPSET_STATE_FIELDS(KV_PUT)
    ok &= state_put(f, cd_play_offset());
    CHIPSET_STATE_CD_FIELDS(KV_PUT)
#undef KV_PUT
    return ok;
}

// A loaded or checked section's values; static, as a State is large for the stack.
State& scratch() {
    static State im;
    return im;
}

}  // namespace

void chipset_power_on() {
    State& S = *chipset::state;
    cd_close();
    // The front end's pad words stay as the player holds them.
    uint32_t live[2];
    std::memcpy(live, S.pad.live, sizeof live);
    S = State{};
    std::memcpy(S.pad.live, live, sizeof live);
    chipset::Output& out = *chipset::output;
    out.sound_frames = 0;
    std::memset(out.picture, 0, sizeof out.picture);
    std::memset(out.wide, 0, sizeof out.wide);
    std::memset(out.wide_rows, 0, sizeof out.wide_rows);
}

size_t chipset_state_size() { return fixed_bytes() + (state_pos32 ? 4 : 8) + CD_TAIL_BYTES; }

bool chipset_state_check(std::span<const uint8_t> section) {
    State& im = scratch();
    im = State{};
    int64_t cd_position = -1;
    return section.size() >= chipset_state_size() && parse(section, im, cd_position) &&
           plausible(im);
}

void chipset_state_apply(std::span<const uint8_t> section) {
    State& im = scratch();
    im = *chipset::state;
    int64_t cd_position = -1;
    if (!parse(section, im, cd_position) || !plausible(im)) return;
    // Only bits the hardware has.
    im.regs.dmacon &= 0x07FF;
    im.regs.intena &= 0x7FFF;
    im.regs.intreq &= 0x7FFF;
    im.regs.adkcon &= 0x7FFF;
    for (uint32_t& c : im.display.palette) c &= 0xFFFFFF;
    for (CiaRecord& c : im.cia.unit) {
        c.tod &= 0xFFFFFF;
        c.tod_latch &= 0xFFFFFF;
    }
    im.audio.led_left = im.audio.led_right = LedFilterSide{};
    State& S = *chipset::state;
    S = im;
    // Opening the track sets the track and empties the read buffer.
    cd_restore(S.audio.cd.track, cd_position);
    S.audio.cd.track = im.audio.cd.track;
}

int chipset_state(FILE* file, int save) {
    if (save) return write_section(file) ? 1 : 0;
    std::vector<uint8_t> section(chipset_state_size());
    if (std::fread(section.data(), 1, section.size(), file) != section.size()) return 0;
    if (!chipset_state_check(section)) return 0;
    chipset_state_apply(section);
    return 1;
}

// In-memory snapshots: the CD stream's place first (opening a track on the
// way back resets the buffer counters that follow), then the whole state,
// then the samples not yet taken by the front end.
void chipset_snapshot_save(std::vector<uint8_t>& out) {
    snapshot_put(out, cd_stream_place());
    snapshot_put(out, *chipset::state);
    const chipset::Output& o = *chipset::output;
    snapshot_put(out, o.sound_frames);
    const auto* pending = reinterpret_cast<const uint8_t*>(o.sound);
    out.insert(out.end(), pending, pending + size_t(o.sound_frames) * 2 * sizeof o.sound[0]);
}

const uint8_t* chipset_snapshot_load(const uint8_t* in) {
    CdStreamPlace place;
    in = snapshot_take(in, place);
    cd_stream_return(place);
    in = snapshot_take(in, *chipset::state);
    chipset::Output& o = *chipset::output;
    in = snapshot_take(in, o.sound_frames);
    const size_t pending = size_t(o.sound_frames) * 2 * sizeof o.sound[0];
    std::memcpy(o.sound, in, pending);
    return in + pending;
}

void chipset_park(std::vector<uint8_t>& out) { snapshot_put(out, cd_stream_place()); }

const uint8_t* chipset_unpark(const uint8_t* in) {
    CdStreamPlace place;
    in = snapshot_take(in, place);
    // Opening the track again empties the read buffer, which is the machine's.
    chipset::CdAudio& cd = chipset::state->audio.cd;
    const chipset::CdAudio kept = cd;
    cd_stream_return(place);
    cd.track = kept.track;
    cd.buf_pos = kept.buf_pos;
    cd.buf_n = kept.buf_n;
    return in;
}
