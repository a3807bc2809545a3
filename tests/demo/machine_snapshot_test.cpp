// Snapshots of the whole machine on the demo game in play: a machine put
// back to a snapshot runs on exactly as it ran on from the moment it was
// taken (picture, sound, memory, digest), however many times and in
// whatever order snapshots are taken and restored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "debugenv/debug_environment.h"
#include "files.h"
#include "install/install.h"
#include "machine/machine.h"

namespace {

using kv_test::TempDir;

// Play on player 1, then walking right and striking every 20 frames: the
// match runs, with its sound effects and the CD music.
std::string match_script() {
    std::string s = "100-104:1:20000,110-4000:1:1";
    char item[40];
    for (int f = 200; f < 4000; f += 20) {
        std::snprintf(item, sizeof item, ",%d-%d:1:400000", f, f + 1);
        s += item;
    }
    return s;
}

uint64_t fold(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// One figure per frame for its picture and its sound.
struct FrameRecord {
    uint64_t picture, sound;
    bool operator==(const FrameRecord&) const = default;
};

std::vector<FrameRecord> run(Machine& m, int frames) {
    std::vector<FrameRecord> out;
    for (int f = 0; f < frames; ++f) {
        run_frames(m, 1);
        const FramePicture pic = machine_picture(m);
        const FrameSound snd = machine_sound(m);
        out.push_back({fold(0xCBF29CE484222325ull, pic.pixels, size_t(pic.width) * pic.height * 4),
                       fold(0xCBF29CE484222325ull, snd.samples, size_t(snd.frames) * 4)});
        machine_sound_taken(m);
    }
    return out;
}

std::vector<uint8_t> memory() { return std::vector<uint8_t>(bus::chip(), bus::chip() + CHIP_SIZE); }

void expect_same_run(const std::vector<FrameRecord>& a, const std::vector<FrameRecord>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t f = 0; f < a.size(); ++f) {
        ASSERT_EQ(a[f].picture, b[f].picture) << what << ": picture of frame " << f;
        ASSERT_EQ(a[f].sound, b[f].sound) << what << ": sound of frame " << f;
    }
}

TEST(MachineSnapshot, RestoredMachineRunsOnAsItWouldHave) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    ASSERT_EQ(install_from_cue(DEMO_CUE, data.c_str(), nullptr), nullptr);
    const std::string script = match_script();
    setenv("INPUT", script.c_str(), 1);
    debug_options_load_environment();

    Machine m;
    machine_boot(m, data.c_str());
    run_frames(m, 500);
    Snapshot at500, at1000;
    machine_snapshot(m, at500);
    const uint64_t digest500 = machine_digest(m);

    // The run that never restored: frames 500-1500, a second snapshot at 1000.
    std::vector<FrameRecord> first = run(m, 500);
    machine_snapshot(m, at1000);
    const uint64_t digest1000 = machine_digest(m);
    const std::vector<uint8_t> memory1000 = memory();
    std::vector<FrameRecord> tail = run(m, 500);
    first.insert(first.end(), tail.begin(), tail.end());
    const uint64_t digest1500 = machine_digest(m);
    const std::vector<uint8_t> memory1500 = memory();
    bool sound = false;
    for (const FrameRecord& r : first) sound |= r.sound != first[0].sound;
    ASSERT_TRUE(sound) << "the match made no sound: the script did not start it";

    // Back to 500: the same 1,000 frames, the same memory and digest.
    machine_restore(m, at500);
    EXPECT_EQ(machine_digest(m), digest500);
    EXPECT_EQ(machine_frame(m), 500u);
    const std::vector<FrameRecord> again = run(m, 1000);
    expect_same_run(first, again, "after restoring frame 500");
    EXPECT_EQ(machine_digest(m), digest1500);
    EXPECT_TRUE(memory() == memory1500);

    // Back to 1000 from 1500 (only the pages changed since are copied), then
    // to 500 again and a snapshot into the kept copy of 1000 on the way.
    machine_restore(m, at1000);
    EXPECT_EQ(machine_digest(m), digest1000);
    EXPECT_TRUE(memory() == memory1000);
    expect_same_run(std::vector<FrameRecord>(first.begin() + 500, first.end()), run(m, 500), "after restoring 1000");
    machine_restore(m, at500);
    run(m, 300);
    machine_snapshot(m, at1000);  // now holds frame 800
    const std::vector<FrameRecord> from800 = run(m, 200);
    machine_restore(m, at1000);
    expect_same_run(from800, run(m, 200), "after restoring 800");
    EXPECT_EQ(machine_digest(m), digest1000);
    unsetenv("INPUT");
    debug_options_load_environment();
}

}  // namespace
