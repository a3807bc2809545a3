// The state file's sections in one process: CD audio after a load, files
// reopened by name under a moved data folder and never outside it, short
// sections refused without a change, and a save that cannot be completed
// leaving the previous file in place.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "cpu/m68k.h"
#include "files.h"
#include "hle/hle_internal.h"
#include "machine/state_file.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::path(SECTIONS_WORK) / name;
    kv_test::fresh_folder(dir);
    return dir;
}

void set_datadir(const fs::path& dir) {
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", dir.string().c_str());
    audio_cd_folder(hle_datadir);
}

// A track whose frame i holds the value i + 1 on both sides.
void write_counting_track(const fs::path& dir, int track, int frames) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02d.bin", track);
    std::ofstream out(dir / name, std::ios::binary);
    std::vector<char> lead_in(size_t(CD_TRACK_SKIP_BYTES), 0x11);
    out.write(lead_in.data(), std::streamsize(lead_in.size()));
    for (int i = 0; i < frames; ++i) {
        const int16_t v = int16_t(i + 1);
        const char b[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
        out.write(b, 4);
    }
}

void quiet_audio() {
    std::memset(chipset::state->regs.custom, 0, sizeof chipset::state->regs.custom);
    chipset::state->regs.dmacon = chipset::state->regs.intena = chipset::state->regs.intreq = 0;
    std::memset(chipset::state->audio.channel, 0, sizeof chipset::state->audio.channel);
    chipset::state->audio.outacc = 0;
    chipset::output->sound_frames = 0;
    chipset::host.cd_gain = 1.0;
    chipset::state->audio.cd.vol = chipset::state->audio.cd.vol_target = 1.0;
    chipset::state->audio.cd.vol_step = 0;
    chipset::state->audio.cd.paused = 0;
    cd_close();
    chipset::state->cia.unit[CIA_A].pra = 0x02;
}

// The CD value heard in the next output frame.
int next_cd_value() {
    for (int tries = 0; tries < 4; ++tries) {
        chipset::output->sound_frames = 0;
        audio_line();
        if (chipset::output->sound_frames > 0) return chipset::output->sound[0];
    }
    return -99999;
}

std::vector<uint8_t> save_chipset_section() {
    FILE* f = std::tmpfile();
    state_pos32 = 0;
    EXPECT_EQ(chipset_state(f, 1), 1);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

int load_chipset_section(const std::vector<uint8_t>& bytes, int pos32 = 0) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    state_pos32 = pos32;
    const int r = chipset_state(f, 0);
    state_pos32 = 0;
    std::fclose(f);
    return r;
}

constexpr size_t CD_POSITION_AT = 2168;

TEST(ChipsetSection, IsTheDocumentedSize) {
    state_pos32 = 0;
    EXPECT_EQ(save_chipset_section().size(), 2212u);
    EXPECT_EQ(chipset_state_size(), 2212u);
    state_pos32 = 1;
    EXPECT_EQ(chipset_state_size(), 2208u);
    state_pos32 = 0;
}

TEST(ChipsetSection, CdResumesAtTheFrameThatWasNextEvenWithFramesStillBuffered) {
    quiet_audio();
    const fs::path dir = fresh_folder("cd_resume");
    set_datadir(dir);
    write_counting_track(dir, 4, 5000);
    audio_cd_play(4, 1);
    for (int i = 0; i < 1500; ++i) next_cd_value();  // frames 1..1500 played, more in the buffer
    const std::vector<uint8_t> saved = save_chipset_section();
    const int expected = next_cd_value();
    audio_cd_play(1, 0);
    ASSERT_EQ(load_chipset_section(saved), 1);
    EXPECT_EQ(cd_is_open(), 1);
    EXPECT_EQ(next_cd_value(), expected);
}

// The section's fields in file order with their sizes; each one is filled
// with its own byte pattern and must be found at its place in the saved bytes.
struct LayoutField {
    const char* name;
    void* value;
    size_t bytes;
};

TEST(ChipsetSection, EveryFieldAtItsPlace) {
    quiet_audio();
    const LayoutField fields[] = {
        {"custom", chipset::state->regs.custom, 512},
        {"total_lines", &chipset::state->beam.total_lines, 8},
        {"palette", chipset::state->display.palette, 1024},
        {"diwhigh_valid", &chipset::state->regs.diwhigh_valid, 4},
        {"bplpt", chipset::state->regs.bplpt, 32},
        {"sprpt", chipset::state->regs.sprpt, 32},
        {"cop1lc", &chipset::state->regs.cop1lc, 4},
        {"cop2lc", &chipset::state->regs.cop2lc, 4},
        {"dmacon", &chipset::state->regs.dmacon, 2},
        {"intena", &chipset::state->regs.intena, 2},
        {"intreq", &chipset::state->regs.intreq, 2},
        {"adkcon", &chipset::state->regs.adkcon, 2},
        {"bzero_flag", &chipset::state->blitter.bzero, 4},
        {"cia", chipset::state->cia.unit, 72},
        {"eclk_acc", &chipset::state->cia.eclk_acc, 8},
        {"cd32_mode", chipset::state->pad.cd32_mode, 8},
        {"cd32_shift", chipset::state->pad.cd32_shift, 8},
        {"bltpt", chipset::state->regs.bltpt, 16},
        {"blit_end", &chipset::state->blitter.end, 8},
        {"blit_irq_pending", &chipset::state->blitter.irq_pending, 4},
        {"aud", chipset::state->audio.channel, 192},
        {"outacc", &chipset::state->audio.outacc, 8},
        {"cop_pc", &chipset::state->copper.pc, 4},
        {"cop_stopped", &chipset::state->copper.stopped, 4},
        {"cop_waiting", &chipset::state->copper.waiting, 4},
        {"cop_ir1", &chipset::state->copper.ir1, 2},
        {"cop_ir2", &chipset::state->copper.ir2, 2},
        {"cop_h", &chipset::state->copper.h, 4},
        {"spr_state", chipset::state->sprites.state, 32},
        {"spr_pos", chipset::state->sprites.pos, 16},
        {"spr_ctl", chipset::state->sprites.ctl, 16},
        {"spr_data", chipset::state->sprites.data, 64},
        {"spr_datb", chipset::state->sprites.datb, 64},
        {"cd position", nullptr, 8},
        {"cd_track", &chipset::state->audio.cd.track, 4},
        {"cd_left", &chipset::state->audio.cd.left, 4},
        {"cd_paused", &chipset::state->audio.cd.paused, 4},
        {"cd_vol", &chipset::state->audio.cd.vol, 8},
        {"cd_vol_target", &chipset::state->audio.cd.vol_target, 8},
        {"cd_vol_step", &chipset::state->audio.cd.vol_step, 8},
    };
    std::vector<std::vector<uint8_t>> kept;
    uint8_t pattern = 1;
    for (const LayoutField& f : fields) {
        if (!f.value) continue;
        kept.emplace_back(static_cast<uint8_t*>(f.value), static_cast<uint8_t*>(f.value) + f.bytes);
        for (size_t i = 0; i < f.bytes; ++i) static_cast<uint8_t*>(f.value)[i] = uint8_t(pattern + i);
        pattern = uint8_t(pattern + 37);
    }
    const std::vector<uint8_t> saved = save_chipset_section();
    size_t at = 0, k = 0;
    pattern = 1;
    for (const LayoutField& f : fields) {
        ASSERT_LE(at + f.bytes, saved.size()) << f.name;
        if (f.value) {
            for (size_t i = 0; i < f.bytes; ++i)
                ASSERT_EQ(saved[at + i], uint8_t(pattern + i)) << f.name << " byte " << i;
            pattern = uint8_t(pattern + 37);
            std::memcpy(f.value, kept[k].data(), f.bytes);
            ++k;
        } else {
            int64_t position = 0;
            std::memcpy(&position, saved.data() + at, 8);
            EXPECT_EQ(position, -1) << "no track open";
        }
        at += f.bytes;
    }
    EXPECT_EQ(at, saved.size());
}

struct CdLoadCase {
    const char* name;
    bool playing_at_save;
    bool delete_track_after_save;
    bool version_1;
    bool open_after_load;
};

class CdAfterLoad : public ::testing::TestWithParam<CdLoadCase> {};

TEST_P(CdAfterLoad, PlaysOnlyWhatTheSaveWasPlaying) {
    const CdLoadCase& c = GetParam();
    quiet_audio();
    const fs::path dir = fresh_folder(std::string("cd_") + c.name);
    set_datadir(dir);
    write_counting_track(dir, 3, 3000);
    write_counting_track(dir, 5, 3000);
    if (c.playing_at_save) {
        audio_cd_play(3, 1);
        next_cd_value();
    }
    std::vector<uint8_t> saved = save_chipset_section();
    if (c.version_1) {
        int64_t pos = 0;
        std::memcpy(&pos, saved.data() + CD_POSITION_AT, 8);
        const int32_t pos32 = int32_t(pos);
        std::vector<uint8_t> v1(saved.begin(), saved.begin() + CD_POSITION_AT);
        v1.insert(v1.end(), reinterpret_cast<const uint8_t*>(&pos32), reinterpret_cast<const uint8_t*>(&pos32) + 4);
        v1.insert(v1.end(), saved.begin() + CD_POSITION_AT + 8, saved.end());
        saved = v1;
    }
    audio_cd_play(5, 1);  // something else plays when the state is loaded
    // Only once it is closed: Windows keeps an open file from being removed.
    if (c.delete_track_after_save) fs::remove(dir / "track03.bin");
    ASSERT_EQ(load_chipset_section(saved, c.version_1 ? 1 : 0), 1);
    EXPECT_EQ(cd_is_open(), c.open_after_load ? 1 : 0);
    if (!c.open_after_load) {
        EXPECT_EQ(next_cd_value(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cd, CdAfterLoad,
    ::testing::Values(CdLoadCase{"Playing", true, false, false, true},
                      CdLoadCase{"NothingPlayingStopsTheCurrentTrack", false, false, false, false},
                      CdLoadCase{"TrackFileGone", true, true, false, false},
                      CdLoadCase{"Version1Playing", true, false, true, true},
                      CdLoadCase{"Version1NegativePositionIsNoTrack", false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChipsetSection, ShortOrBadSectionChangesNothing) {
    quiet_audio();
    chipset::state->regs.custom[0x100 >> 1] = 0x1200;
    chipset::state->display.palette[3] = 0x00ABCDEF;
    std::vector<uint8_t> saved = save_chipset_section();
    chipset::state->regs.custom[0x100 >> 1] = 0x4400;
    chipset::state->display.palette[3] = 0x00123456;
    EXPECT_EQ(load_chipset_section(std::vector<uint8_t>(saved.begin(), saved.end() - 1)), 0);
    std::vector<uint8_t> bad = saved;
    const double nan = std::nan("");
    std::memcpy(bad.data() + 1948, &nan, 8);  // outacc
    EXPECT_EQ(load_chipset_section(bad), 0);
    EXPECT_EQ(chipset::state->regs.custom[0x100 >> 1], 0x4400);
    EXPECT_EQ(chipset::state->display.palette[3], 0x00123456u);
    // Colours carry no bits above 24.
    const uint32_t loud = 0xFFABCDEF;
    std::memcpy(saved.data() + 512 + 8 + 3 * 4, &loud, 4);
    EXPECT_EQ(load_chipset_section(saved), 1);
    EXPECT_EQ(chipset::state->regs.custom[0x100 >> 1], 0x1200);
    EXPECT_EQ(chipset::state->display.palette[3], 0x00ABCDEFu);
}

// One 32-bit field of a saved section replaced: values another writer may
// hold are taken, values no writer can produce are refused.
struct FieldCase {
    const char* name;
    size_t offset;
    int32_t value;
    bool accepted;
};

class ChipsetField : public ::testing::TestWithParam<FieldCase> {};

constexpr size_t CD32_SHIFT_AT = 1720;  // port 0, then port 1
constexpr size_t SPR_STATE_AT = 1976;

TEST_P(ChipsetField, TakenOrRefused) {
    const FieldCase& c = GetParam();
    quiet_audio();
    std::vector<uint8_t> saved = save_chipset_section();
    std::memcpy(saved.data() + c.offset, &c.value, 4);
    ASSERT_EQ(load_chipset_section(saved), c.accepted ? 1 : 0);
    if (c.accepted) {
        int32_t now = 0;
        const std::vector<uint8_t> again = save_chipset_section();
        std::memcpy(&now, again.data() + c.offset, 4);
        EXPECT_EQ(now, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ChipsetField,
    ::testing::Values(FieldCase{"PadShiftPastTheTable", CD32_SHIFT_AT + 4, 12, true},
                      FieldCase{"PadShiftAtTheTableEnd", CD32_SHIFT_AT, 9, true},
                      FieldCase{"NegativePadShift", CD32_SHIFT_AT, -1, false},
                      FieldCase{"SpriteStateFinished", SPR_STATE_AT + 4 * 7, 3, true},
                      FieldCase{"SpriteStateUnknown", SPR_STATE_AT, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChipsetSection, PadClockedPastItsTableReadsReleased) {
    quiet_audio();
    std::vector<uint8_t> saved = save_chipset_section();
    const int32_t shift[2] = {40, 40};
    std::memcpy(saved.data() + CD32_SHIFT_AT, shift, sizeof shift);
    ASSERT_EQ(load_chipset_section(saved), 1);
    chipset::state->pad.cd32_mode[0] = chipset::state->pad.cd32_mode[1] = 1;
    EXPECT_EQ(cd32_potgor(), 0xFF00);
}

// ---- the OS section's file records ----

std::vector<uint8_t> save_hle_section() {
    FILE* f = std::tmpfile();
    state_pos32 = 0;
    EXPECT_EQ(hle_state(f, 1), 1);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

int load_hle_section(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    const int r = hle_state(f, 0);
    std::fclose(f);
    return r;
}

void write_numbered_file(const fs::path& path, char tag) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 4000; ++i) out.put(char(tag + i % 7));
}

void open_slot(int slot, const fs::path& path, long position) {
    dos_reset();
    files[slot] = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(files[slot], nullptr);
    std::snprintf(filepath[slot], HLE_PATH_MAX, "%s", path.string().c_str());
    std::fseek(files[slot], position, SEEK_SET);
}

struct FileCase {
    const char* name;
    bool same_name_in_new_folder;
    bool expect_open;
};

class FileAfterLoad : public ::testing::TestWithParam<FileCase> {};

// Saved in one folder, loaded with the data folder somewhere else: the file
// is found by its name there and read on from the same place; the old path
// outside the current data folder is never opened.
TEST_P(FileAfterLoad, ReopenedByNameInTheCurrentDataFolderOnly) {
    const FileCase& c = GetParam();
    const fs::path old_dir = fresh_folder(std::string("old_") + c.name);
    const fs::path new_dir = fresh_folder(std::string("new_") + c.name);
    write_numbered_file(old_dir / "scores.dat", 'a');
    if (c.same_name_in_new_folder) write_numbered_file(new_dir / "SCORES.DAT", 'A');
    set_datadir(old_dir);
    open_slot(7, old_dir / "scores.dat", 1234);
    const std::vector<uint8_t> saved = save_hle_section();
    dos_reset();

    set_datadir(new_dir);
    ASSERT_EQ(load_hle_section(saved), 1);
    if (!c.expect_open) {
        EXPECT_EQ(files[7], nullptr);
        return;
    }
    ASSERT_NE(files[7], nullptr);
    EXPECT_EQ(std::ftell(files[7]), 1234);
    EXPECT_EQ(std::fgetc(files[7]), 'A' + 1234 % 7);
    EXPECT_EQ(fs::path(filepath[7]).parent_path(), new_dir);
    dos_reset();
}

INSTANTIATE_TEST_SUITE_P(Files, FileAfterLoad,
                         ::testing::Values(FileCase{"FoundByName", true, true},
                                           FileCase{"NotInTheNewFolder", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OsSection, FileStillInPlaceOpensAtItsPath) {
    const fs::path dir = fresh_folder("in_place");
    fs::create_directories(dir / "sub");
    write_numbered_file(dir / "sub" / "level.bin", 'k');
    set_datadir(dir);
    open_slot(3, dir / "sub" / "level.bin", 999);
    const std::vector<uint8_t> saved = save_hle_section();
    dos_reset();
    ASSERT_EQ(load_hle_section(saved), 1);
    ASSERT_NE(files[3], nullptr);
    EXPECT_EQ(std::fgetc(files[3]), 'k' + 999 % 7);
    dos_reset();
}

// What the allocator makes of a game's own calls saves and loads again: an
// empty allocation (AllocMem of 0 bytes), a block freed at an odd address
// and a block freed twice.
TEST(OsSection, AllocatorTablesAGameCanMakeLoadAgain) {
    dos_reset();
    mem_reset();
    const uint32_t empty = mem_alloc(0, 0), a = mem_alloc(64, 0), b = mem_alloc(64, 0);
    mem_alloc(64, 0);
    mem_free(a + 1, 24);
    mem_free(b, 64);
    mem_free(b, 64);
    EXPECT_EQ(hle::state->used[0].address, empty);
    EXPECT_EQ(hle::state->used[0].size, 0u);
    const std::vector<uint8_t> saved = save_hle_section();
    mem_reset();
    ASSERT_EQ(load_hle_section(saved), 1);
    EXPECT_EQ(hle::state->nfree, 3);
    EXPECT_EQ(hle::state->freel[0].address, a + 1);
    EXPECT_EQ(hle::state->freel[1].address, b);
    mem_reset();
}

TEST(OsSection, ShortSectionChangesNothing) {
    dos_reset();
    hle::state->nmq = 3;
    for (uint32_t k = 0; k < 3; ++k) hle::state->mq[k] = {0x4000 + 0x40 * k, 0x6000 + 0x40 * k};
    bus::hle_ram()[100] = 0x5A;
    const std::vector<uint8_t> saved = save_hle_section();
    hle::state->nmq = 1;
    bus::hle_ram()[100] = 0x11;
    EXPECT_EQ(load_hle_section(std::vector<uint8_t>(saved.begin(), saved.end() - 1)), 0);
    EXPECT_EQ(hle::state->nmq, 1);
    EXPECT_EQ(bus::hle_ram()[100], 0x11);
    EXPECT_EQ(load_hle_section(saved), 1);
    EXPECT_EQ(hle::state->nmq, 3);
    EXPECT_EQ(bus::hle_ram()[100], 0x5A);
    hle::state->nmq = 0;
}

// ---- the container ----

TEST(Container, SaveThatCannotBeCompletedKeepsThePreviousFile) {
    const fs::path dir = fresh_folder("save_fails");
    set_datadir(dir);
    dos_reset();
    quiet_audio();
    const fs::path slot = dir / "stato1.kvs";
    bus::chip()[0x1234] = 0x77;
    ASSERT_EQ(machine_state_file(slot.string().c_str(), 1), 1);
    const std::vector<uint8_t> before = kv_test::read_bytes(slot);
    ASSERT_EQ(before.size(), 2097268u + 2212u + 539012u + 64u * 12u);

#ifndef _WIN32  // a file-size limit stands in for the full disk
    // A disk that takes only the first megabyte.
    bus::chip()[0x1234] = 0x78;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = machine_state_file(slot.c_str(), 1);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kv_test::read_bytes(slot), before);
    EXPECT_FALSE(fs::exists(dir / "stato1.kvs.tmp"));
#endif

    // A folder that does not exist.
    EXPECT_EQ(machine_state_file((dir / "nowhere" / "s.kvs").string().c_str(), 1), 0);
}

TEST(Container, HeaderRefusalsChangeNothing) {
    const fs::path dir = fresh_folder("header");
    set_datadir(dir);
    dos_reset();
    quiet_audio();
    const fs::path good = dir / "good.kvs";
    bus::chip()[0x40] = 0x12;
    ASSERT_EQ(machine_state_file(good.string().c_str(), 1), 1);
    const std::vector<uint8_t> b = kv_test::read_bytes(good);
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {{"magic", 0, 'X'}, {"version 3", 4, 3}, {"version 0", 4, 0}};
    bus::chip()[0x40] = 0x34;
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = b;
        bad[c.at] = c.value;
        const fs::path p = dir / (std::string(c.name) + ".kvs");
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        EXPECT_EQ(machine_state_file(p.string().c_str(), 0), 0) << c.name;
        EXPECT_EQ(bus::chip()[0x40], 0x34) << c.name;
    }
    EXPECT_EQ(machine_state_file((dir / "missing.kvs").string().c_str(), 0), 0);
    const uint32_t epoch = bus::page_epoch;
    EXPECT_EQ(machine_state_file(good.string().c_str(), 0), 1);
    EXPECT_EQ(bus::chip()[0x40], 0x12);
    // Every page counts as written by the load.
    EXPECT_GT(bus::memory->pagegen[5], epoch);
    EXPECT_LT(bus::memory->pagegen[5], bus::page_epoch);
}

TEST(Container, LoadEndsAStopThatTheFileDoesNotHold) {
    const fs::path dir = fresh_folder("stop");
    set_datadir(dir);
    dos_reset();
    quiet_audio();
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    m68k_pulse_reset();
    // 0x1000: STOP #$2700; 0x1004: MOVEQ #1,D0; 0x1006: BRA.S *
    const uint8_t code[] = {0x4E, 0x72, 0x27, 0x00, 0x70, 0x01, 0x60, 0xFE};
    std::memcpy(bus::chip() + 0x1000, code, sizeof code);
    cpu::regs() = cpu::Registers{};
    cpu::regs().sr = 0x2700;
    cpu::regs().a[7] = 0x8000;
    cpu::regs().pc = 0x1004;  // saved just past the STOP, running
    const fs::path slot = dir / "running.kvs";
    ASSERT_EQ(machine_state_file(slot.string().c_str(), 1), 1);

    cpu::regs().pc = 0x1000;
    interp_run(908);  // the core now waits in STOP with every interrupt masked
    ASSERT_EQ(cpu::regs().pc, 0x1004u);
    interp_run(908);
    ASSERT_EQ(cpu::regs().d[0], 0u) << "still stopped";

    ASSERT_EQ(machine_state_file(slot.string().c_str(), 0), 1);
    interp_run(908);
    EXPECT_EQ(cpu::regs().d[0], 1u) << "the loaded machine runs from its saved PC";
}

}  // namespace
