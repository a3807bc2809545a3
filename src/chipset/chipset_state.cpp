// The chipset's section of the state file: registers, copper, blitter,
// sprites, CIAs, audio channels and the place in the CD track.
#include <cmath>
#include <type_traits>
#include <vector>

#include "bus/state_io.h"
#include "chipset/audio.h"
#include "chipset/audio_internal.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "chipset/display_internal.h"
#include "chipset/pad.h"

namespace {

// The section's fixed fields before the CD position, in file order.
#define CHIPSET_STATE_FIELDS(X)                                                                      \
    X(custom) X(total_lines) X(palette) X(diwhigh_valid) X(bplpt) X(sprpt) X(cop1lc) X(cop2lc)       \
    X(dmacon) X(intena) X(intreq) X(adkcon) X(bzero_flag) X(cia) X(eclk_acc) X(cd32_mode)            \
    X(cd32_shift) X(bltpt) X(blit_end) X(blit_irq_pending) X(aud) X(outacc) X(cop_pc) X(cop_stopped) \
    X(cop_waiting) X(cop_ir1) X(cop_ir2) X(cop_h) X(spr_state) X(spr_pos) X(spr_ctl) X(spr_data)     \
    X(spr_datb)

// A copy of every saved value, filled from a section before any of it is used.
struct ChipsetImage {
#define KV_DECLARE(name) std::remove_cvref_t<decltype(::name)> name;
    CHIPSET_STATE_FIELDS(KV_DECLARE)
#undef KV_DECLARE
    int64_t cd_position;
    int32_t cd_track, cd_left, cd_paused;
    double cd_vol, cd_vol_target, cd_vol_step;
};

constexpr size_t fixed_bytes() {
    size_t n = 0;
#define KV_SIZE(name) n += sizeof(ChipsetImage::name);
    CHIPSET_STATE_FIELDS(KV_SIZE)
#undef KV_SIZE
    return n;
}
constexpr size_t CD_TAIL_BYTES = 4 * 3 + 8 * 3;
static_assert(fixed_bytes() + 8 + CD_TAIL_BYTES == 2212);
static_assert(sizeof(int) == 4 && sizeof(double) == 8);

constexpr int SPRITE_STATES = 4;
constexpr uint32_t CHANNEL_WORDS_MAX = 0x10000;
constexpr int CD_TRACK_LIMIT = 100;  // track01 ... track99
// Between frames the copper stands a few clocks past the end of its last
// line at most; a position far beyond would stall it for that many lines.
constexpr int32_t COPPER_POSITION_MAX = 2 * 227;

bool parse(std::span<const uint8_t> section, ChipsetImage& im) {
    StateCursor in{section};
#define KV_TAKE(name) in.take(im.name);
    CHIPSET_STATE_FIELDS(KV_TAKE)
#undef KV_TAKE
    in.take_position(im.cd_position);
    in.take(im.cd_track);
    in.take(im.cd_left);
    in.take(im.cd_paused);
    in.take(im.cd_vol);
    in.take(im.cd_vol_target);
    in.take(im.cd_vol_step);
    return in.ok;
}

bool in_unit_range(double v) { return std::isfinite(v) && v >= 0.0 && v < 1.0; }

// Values that the emulation uses as indexes, loop bounds or multipliers.
bool plausible(const ChipsetImage& im) {
    // A pad clocked past the end of its table reads released at any count.
    for (int s : im.cd32_shift)
        if (s < 0) return false;
    for (int s : im.spr_state)
        if (s < 0 || s >= SPRITE_STATES) return false;
    for (const AudChannel& c : im.aud) {
        if (c.active > 1 || c.byte_index > 1 || c.words_left > CHANNEL_WORDS_MAX) return false;
        if (c.active && c.words_left == 0) return false;
        if (!std::isfinite(c.phase) || c.phase < 0.0 || c.phase >= 65536.0) return false;
    }
    if (!in_unit_range(im.outacc) || !in_unit_range(im.eclk_acc)) return false;
    if (im.cop_h < 0 || im.cop_h > COPPER_POSITION_MAX) return false;
    if (im.cd_track < 0 || im.cd_track >= CD_TRACK_LIMIT) return false;
    for (double v : {im.cd_vol, im.cd_vol_target})
        if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
    return std::isfinite(im.cd_vol_step) && std::fabs(im.cd_vol_step) <= 1.0;
}

bool write_section(FILE* f) {
    bool ok = true;
#define KV_PUT(name) ok &= state_put(f, ::name);
    CHIPSET_STATE_FIELDS(KV_PUT)
#undef KV_PUT
    ok &= state_put(f, cd_play_offset());
    ok &= state_put(f, int32_t(cd_track));
    ok &= state_put(f, int32_t(cd_left));
    ok &= state_put(f, int32_t(cd_paused));
    ok &= state_put(f, cd_vol);
    ok &= state_put(f, cd_vol_target);
    ok &= state_put(f, cd_vol_step);
    return ok;
}

}  // namespace

namespace {

// Every saved field as the program started, before any machine ran: the
// power-on state a new boot returns to.
struct PowerOn {
    ChipsetImage im;
    PowerOn() {
#define KV_KEEP(name) std::memcpy(&im.name, &::name, sizeof im.name);
        CHIPSET_STATE_FIELDS(KV_KEEP)
#undef KV_KEEP
        im.cd_track = cd_track;
        im.cd_left = cd_left;
        im.cd_paused = cd_paused;
        im.cd_vol = cd_vol;
        im.cd_vol_target = cd_vol_target;
        im.cd_vol_step = cd_vol_step;
    }
};
const PowerOn power_on;

}  // namespace

void chipset_power_on() {
    const ChipsetImage& im = power_on.im;
#define KV_RESTORE(name) std::memcpy(&::name, &im.name, sizeof im.name);
    CHIPSET_STATE_FIELDS(KV_RESTORE)
#undef KV_RESTORE
    cd_close();
    cd_track = im.cd_track;
    cd_left = im.cd_left;
    cd_paused = im.cd_paused;
    cd_vol = im.cd_vol;
    cd_vol_target = im.cd_vol_target;
    cd_vol_step = im.cd_vol_step;
    led_left = led_right = LedFilterSide{};
    pad_unit.scripted[0] = pad_unit.scripted[1] = 0;
    abuf_n = 0;
    std::memset(fb, 0, sizeof fb);
    std::memset(wsfb, 0, sizeof wsfb);
    std::memset(ws_ok, 0, sizeof ws_ok);
}

size_t chipset_state_size() { return fixed_bytes() + (state_pos32 ? 4 : 8) + CD_TAIL_BYTES; }

bool chipset_state_check(std::span<const uint8_t> section) {
    static ChipsetImage im;
    return section.size() >= chipset_state_size() && parse(section, im) && plausible(im);
}

void chipset_state_apply(std::span<const uint8_t> section) {
    static ChipsetImage im;
    if (!parse(section, im) || !plausible(im)) return;
#define KV_APPLY(name) std::memcpy(&::name, &im.name, sizeof im.name);
    CHIPSET_STATE_FIELDS(KV_APPLY)
#undef KV_APPLY
    // Only bits the hardware has.
    dmacon &= 0x07FF;
    intena &= 0x7FFF;
    intreq &= 0x7FFF;
    adkcon &= 0x7FFF;
    for (uint32_t& c : palette) c &= 0xFFFFFF;
    for (CiaRecord& c : cia) {
        c.tod &= 0xFFFFFF;
        c.tod_latch &= 0xFFFFFF;
    }
    led_left = led_right = LedFilterSide{};
    cd_left = im.cd_left;
    cd_paused = im.cd_paused;
    cd_vol = im.cd_vol;
    cd_vol_target = im.cd_vol_target;
    cd_vol_step = im.cd_vol_step;
    cd_restore(im.cd_track, im.cd_position);
    cd_track = im.cd_track;
}

int chipset_state(FILE* file, int save) {
    if (save) return write_section(file) ? 1 : 0;
    std::vector<uint8_t> section(chipset_state_size());
    if (std::fread(section.data(), 1, section.size(), file) != section.size()) return 0;
    if (!chipset_state_check(section)) return 0;
    chipset_state_apply(section);
    return 1;
}

namespace {

// Everything of the running chipset beyond the state file's fields: the
// beam, the LED filter's history, the CD stream's buffer and the per-line
// scratch that carries over to the next line.
#define CHIPSET_SNAPSHOT_EXTRA(X)                                                                   \
    X(beam_v) X(beam_h) X(led_left) X(led_right) X(cd_track) X(cd_left) X(cd_paused) X(cd_vol)     \
    X(cd_vol_target) X(cd_vol_step) X(cdbuf) X(cdbuf_pos) X(cdbuf_n) X(outacc_lines)              \
    X(blit_in_progress) X(stat_blit_cck_frame) X(spbuf_dirty_begin) X(spbuf_dirty_end) X(linebuf) \
    X(spbuf) X(sppair) X(pad_unit)

}  // namespace

void chipset_snapshot_save(std::vector<uint8_t>& out) {
    // The stream first: opening a track on the way back resets the buffer
    // counters that follow.
    snapshot_put(out, cd_stream_place());
#define KV_PUT_RAW(name) snapshot_put(out, ::name);
    CHIPSET_STATE_FIELDS(KV_PUT_RAW)
    CHIPSET_SNAPSHOT_EXTRA(KV_PUT_RAW)
#undef KV_PUT_RAW
    // The samples not yet taken by the front end.
    snapshot_put(out, abuf_n);
    const auto* pending = reinterpret_cast<const uint8_t*>(abuf);
    out.insert(out.end(), pending, pending + size_t(abuf_n) * 2 * sizeof abuf[0]);
}

const uint8_t* chipset_snapshot_load(const uint8_t* in) {
    CdStreamPlace place;
    in = snapshot_take(in, place);
    cd_stream_return(place);
#define KV_TAKE_RAW(name) in = snapshot_take(in, ::name);
    CHIPSET_STATE_FIELDS(KV_TAKE_RAW)
    CHIPSET_SNAPSHOT_EXTRA(KV_TAKE_RAW)
#undef KV_TAKE_RAW
    in = snapshot_take(in, abuf_n);
    const size_t pending = size_t(abuf_n) * 2 * sizeof abuf[0];
    std::memcpy(abuf, in, pending);
    return in + pending;
}
