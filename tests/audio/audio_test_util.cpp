/*
 * Puts the emulated machine into a known silent state and lets a test drive its sound one audio
 * line at a time. A test resets first, then prepares sample bytes or track files, programs
 * channels and DMA or starts the disc, and last collects frames. The helpers work on the shared
 * chipset state, output and host settings, so what one test changes lasts until the next reset.
 */
#include "audio_test_util.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "files.h"
#include "hle/hle.h"

void reset_audio() {
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(chipset::state->regs.custom, 0, sizeof chipset::state->regs.custom);
    chipset::state->regs.dmacon = chipset::state->regs.intena = chipset::state->regs.intreq =
        chipset::state->regs.adkcon = 0;
    std::memset(chipset::state->cia.unit, 0, sizeof chipset::state->cia.unit);
    std::memset(chipset::state->audio.channel, 0, sizeof chipset::state->audio.channel);
    chipset::state->audio.outacc = 0;
    chipset::output->sound_frames = 0;
    chipset::host.fx_gain = 1.6;
    chipset::host.cd_gain = 0.5;
    chipset::host.stereo_sep = 0.7;
    chipset::host.led_filter_mode = 1;
    chipset::state->audio.led_left = chipset::state->audio.led_right = LedFilterSide{};
    cd_close();
    chipset::state->audio.cd.track = chipset::state->audio.cd.left =
        chipset::state->audio.cd.paused = 0;
    // Volume equal to its target with a zero step means no fade is under way.
    chipset::state->audio.cd.vol = chipset::state->audio.cd.vol_target = 1.0;
    chipset::state->audio.cd.vol_step = 0;
    set_led_bit(true);  // filter out unless a test wants it
}

// Each channel has 16 bytes of registers, so channel 2 starts at 0x0A0 + 2 × 16 = 0x0C0. DMA is
// left alone: a stopped channel stays silent until set_dma.
void set_channel(int x, uint32_t location, uint16_t length, uint16_t period, uint16_t volume) {
    const uint32_t base = 0x0A0 + uint32_t(x) * 16;
    custom_w16(base + 0, location >> 16);
    custom_w16(base + 2, location & 0xFFFF);
    custom_w16(base + 4, length);
    custom_w16(base + 6, period);
    custom_w16(base + 8, volume);
}

// Bit 15 gives the direction of a DMACON write: with it the other one bits are switched on,
// without it they are switched off. Zero bits change nothing.
void set_dma(uint16_t set_bits) { custom_w16(0x096, 0x8000u | set_bits); }
void clear_dma(uint16_t bits) { custom_w16(0x096, bits); }

void fill_chip(uint32_t address, const std::vector<int8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) bus::chip()[address + i] = uint8_t(bytes[i]);
}

void set_led_bit(bool set) {
    if (set)
        chipset::state->cia.unit[CIA_A].pra |= 0x02;
    else
        chipset::state->cia.unit[CIA_A].pra &= uint8_t(~0x02);
}

std::vector<StereoFrame> mix_line() {
    chipset::output->sound_frames = 0;
    audio_line();
    std::vector<StereoFrame> out;
    for (int i = 0; i < chipset::output->sound_frames; ++i)
        out.push_back({chipset::output->sound[i * 2], chipset::output->sound[i * 2 + 1]});
    chipset::output->sound_frames = 0;
    return out;
}

// Lines are never cut, so the result can be a frame or two longer than asked; callers needing an
// exact count resize it. Emptying the buffer before each line keeps it from filling up.
std::vector<StereoFrame> mix_frames(int frames) {
    std::vector<StereoFrame> out;
    out.reserve(size_t(frames) + 4);
    while (int(out.size()) < frames) {
        chipset::output->sound_frames = 0;
        audio_line();
        for (int i = 0; i < chipset::output->sound_frames; ++i)
            out.push_back({chipset::output->sound[i * 2], chipset::output->sound[i * 2 + 1]});
    }
    chipset::output->sound_frames = 0;
    return out;
}

std::string make_data_folder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(AUDIO_TEST_WORK) / name;
    kv_test::fresh_folder(dir);
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", dir.string().c_str());
    audio_cd_folder(hle_datadir);
    return dir.string();
}

void write_track(const std::string& folder, int track, int frames, CdSample (*gen)(int), int16_t lead_in) {
    // If the two lengths differed, playback would start inside the marker or past the first
    // samples.
    static_assert(CD_TRACK_SKIP_BYTES == kv_test::CD_LEAD_IN_BYTES);
    char name[16];
    std::snprintf(name, sizeof name, "track%02d.bin", track);
    kv_test::write_cd_track(
        std::filesystem::path(folder) / name, frames,
        [gen](int i) {
            const CdSample s = gen(i);
            return kv_test::CdFrame{s.left, s.right};
        },
        lead_in);
}
