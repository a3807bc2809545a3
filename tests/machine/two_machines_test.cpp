// Two machines in one process, run frame by frame in turn: each gives
// exactly the frames (picture, sound, digest) it gives when it runs alone.
// They play the demo game from two data folders with two different scripted
// inputs, so that a frame of one taken for the other shows.  Each machine's
// own frames are worked out in a child process that runs only it; a third
// machine booted after them gives those frames again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/state.h"
#include "cpu/state.h"
#include "files.h"
#include "hle/hle.h"
#include "hle/state.h"
#include "install/install.h"
#include "machine/machine.h"

namespace {

using kv_test::TempDir;

constexpr int FRAMES = 500;
constexpr int DIGEST_EVERY = 50;

uint64_t fold(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

struct FrameRecord {
    uint64_t picture, sound, digest;  // digest every DIGEST_EVERY frames, else 0
    bool operator==(const FrameRecord&) const = default;
};

FrameRecord one_frame(Machine& m) {
    run_frames(m, 1);
    const FramePicture pic = machine_picture(m);
    const FrameSound snd = machine_sound(m);
    FrameRecord r{fold(0xCBF29CE484222325ull, pic.pixels, size_t(pic.width) * pic.height * 4),
                  fold(0xCBF29CE484222325ull, snd.samples, size_t(snd.frames) * 4), 0};
    machine_sound_taken(m);
    if (machine_frame(m) % DIGEST_EVERY == 0) r.digest = machine_digest(m);
    return r;
}

// Start on player 1 at frame 100, then walk and strike: the match runs.
DebugOptions match_player(const char* walk, int strike_every) {
    DebugOptions o;
    o.input_script = std::string("100-104:1:20000,110-4000:1:") + walk;
    char item[40];
    for (int f = 200; f < 4000; f += strike_every) {
        std::snprintf(item, sizeof item, ",%d-%d:1:400000", f, f + 1);
        o.input_script += item;
    }
    return o;
}

// Every boot gets a save folder of its own, so that no run reads what
// another one stored.
void boot(Machine& m, const std::string& data, const std::string& saves, const DebugOptions& options) {
    std::filesystem::create_directories(saves);
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s", saves.c_str());
    machine_boot(m, data.c_str(), options);
}

// A machine's frames when it is the only one its process ever ran: worked
// out in a child process, so that nothing this process ran before counts.
std::vector<FrameRecord> alone(const std::string& data, const std::string& saves, const DebugOptions& options) {
    std::vector<FrameRecord> out(FRAMES);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Machine m;
        boot(m, data, saves, options);
        for (int f = 0; f < FRAMES; ++f) out[size_t(f)] = one_frame(m);
        const auto* p = reinterpret_cast<const char*>(out.data());
        size_t left = out.size() * sizeof out[0];
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) _exit(1);
            p += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    auto* p = reinterpret_cast<char*>(out.data());
    size_t left = out.size() * sizeof out[0];
    while (left > 0) {
        const ssize_t n = read(fds[0], p, left);
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (left != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out;
}

TEST(TwoMachines, InterleavedFramesAreTheFramesEachGivesAlone) {
    TempDir dir;
    const std::string data_a = dir.str() + "/a", data_b = dir.str() + "/b";
    ASSERT_EQ(install_from_cue(DEMO_CUE, data_a.c_str(), nullptr), nullptr);
    ASSERT_EQ(install_from_cue(DEMO_CUE, data_b.c_str(), nullptr), nullptr);
    const DebugOptions right = match_player("1", 20), left = match_player("2", 7);

    const std::vector<FrameRecord> a_alone = alone(data_a, dir.str() + "/saves_a1", right);
    const std::vector<FrameRecord> b_alone = alone(data_b, dir.str() + "/saves_b1", left);
    ASSERT_EQ(a_alone.size(), size_t(FRAMES));
    ASSERT_EQ(b_alone.size(), size_t(FRAMES));
    bool differ = false;
    for (int f = 0; f < FRAMES; ++f) differ |= a_alone[size_t(f)].picture != b_alone[size_t(f)].picture;
    ASSERT_TRUE(differ) << "the two scripts give the same pictures: the test could not tell the machines apart";

    Machine a, b;
    boot(a, data_a, dir.str() + "/saves_a2", right);
    boot(b, data_b, dir.str() + "/saves_b2", left);
    for (int f = 0; f < FRAMES; ++f) {
        const FrameRecord ra = one_frame(a);
        const FrameRecord rb = one_frame(b);
        ASSERT_EQ(ra, a_alone[size_t(f)]) << "machine a, frame " << f;
        ASSERT_EQ(rb, b_alone[size_t(f)]) << "machine b, frame " << f;
    }
    EXPECT_EQ(machine_frame(a), uint64_t(FRAMES));
    EXPECT_EQ(machine_frame(b), uint64_t(FRAMES));

    // A machine booted in this process after the two have run: the same
    // frames again (its input script starts from its first event).
    Machine c;
    boot(c, data_a, dir.str() + "/saves_a3", right);
    for (int f = 0; f < FRAMES; ++f) ASSERT_EQ(one_frame(c), a_alone[size_t(f)]) << "machine c, frame " << f;
}

// The modules work on the bound machine's state: when that machine goes,
// nothing may point into it, and what it left stays with the modules, as it
// did when the modules kept their state to themselves.  A machine that was
// not booted (the front end's) plays on from there, though it was bound
// before.
TEST(TwoMachines, StateOfAMachineGoneWhileBoundStaysWithTheModules) {
    Machine runner;
    machine_bind(runner);
    auto gone = std::make_unique<Machine>();
    machine_bind(*gone);
    ASSERT_EQ(hle::state, &gone->hle_state);
    ASSERT_EQ(bus::memory, gone->memory.get());
    ASSERT_EQ(bus::clock, &gone->clock);
    hle::state->nmq = 3;
    mem_w8(0x1234, 0x5A);
    bus::clock->frame_no = 77;
    gone.reset();
    ASSERT_EQ(hle::state, &hle::unbound_state());
    ASSERT_EQ(bus::memory, &bus::unbound_memory());
    ASSERT_EQ(bus::clock, &bus::unbound_clock());
    EXPECT_EQ(hle::state->nmq, 3);
    EXPECT_EQ(mem_r8(0x1234), 0x5Au);
    EXPECT_EQ(bus::clock->frame_no, 77u);

    machine_bind(runner);
    ASSERT_EQ(hle::state, &runner.hle_state);
    ASSERT_EQ(bus::memory, runner.memory.get());
    EXPECT_EQ(hle::state->nmq, 3);
    EXPECT_EQ(mem_r8(0x1234), 0x5Au);
    EXPECT_EQ(machine_frame(runner), 77u);
    hle::state->nmq = 0;
    mem_w8(0x1234, 0);
    bus::clock->frame_no = 0;
}

// Each booted machine has memory of its own, and a snapshot of one restored
// into another gives it every page the two hold differently, also a page
// both wrote since their last snapshot: the page marks of two machines never
// match.
TEST(TwoMachines, SnapshotOfOneMachineRestoredIntoAnotherTakesAllItsMemory) {
    constexpr uint32_t PAGE = 0x1F0000, OTHER_PAGE = 0x1F8000;
    TempDir dir;
    const std::string data = dir.str() + "/data";
    ASSERT_EQ(install_from_cue(DEMO_CUE, data.c_str(), nullptr), nullptr);
    Machine a, b;
    boot(a, data, dir.str() + "/saves_a", DebugOptions{});
    boot(b, data, dir.str() + "/saves_b", DebugOptions{});
    const uint32_t at_boot = mem_r8(PAGE);
    machine_bind(a);
    mem_w8(PAGE, at_boot ^ 0xAA);
    mem_w8(OTHER_PAGE, 0xA1);

    machine_bind(b);
    EXPECT_EQ(mem_r8(PAGE), at_boot) << "b sees a's memory";
    mem_w8(PAGE, at_boot ^ 0xBB);
    Snapshot kept;
    machine_snapshot(b, kept);
    mem_w8(OTHER_PAGE, 0xB1);  // after the snapshot

    machine_restore(a, kept);
    EXPECT_EQ(mem_r8(PAGE), at_boot ^ 0xBB);
    EXPECT_EQ(mem_r8(OTHER_PAGE), 0u);
    machine_bind(b);
    EXPECT_EQ(mem_r8(OTHER_PAGE), 0xB1u) << "the restore into a changed b";
}

// The same for the processor: the core and the OS emulation work on the bound
// machine's registers, and the one that is not bound keeps its own.
TEST(TwoMachines, ProcessorStateIsTheBoundMachines) {
    auto gone = std::make_unique<Machine>();
    Machine other;
    machine_bind(other);
    ASSERT_EQ(cpu::state, &other.cpu_state);
    cpu::regs().d[3] = 0x1111;
    machine_bind(*gone);
    ASSERT_EQ(cpu::state, &gone->cpu_state);
    cpu::regs().d[3] = 0x2222;
    cpu::state->core.r[3] = 0x2222;
    EXPECT_EQ(other.cpu_state.regs.d[3], 0x1111u);
    gone.reset();
    ASSERT_EQ(cpu::state, &cpu::unbound_state());
    EXPECT_EQ(cpu::regs().d[3], 0x2222u);
    EXPECT_EQ(cpu::state->core.r[3], 0x2222u);
}

// The same for the chipset: it works on the bound machine's state and draws
// into its output, the one that is not bound keeps its own, and a machine
// gone while bound leaves both with the modules for the next one.
TEST(TwoMachines, ChipsetStateAndOutputAreTheBoundMachines) {
    auto gone = std::make_unique<Machine>();
    Machine other;
    machine_bind(other);
    ASSERT_EQ(chipset::state, &other.chipset_state);
    ASSERT_EQ(chipset::output, other.chipset_output.get());
    chipset::state->regs.intena = 0x4010;
    chipset::output->picture[5] = 0x111111;
    machine_bind(*gone);
    ASSERT_EQ(chipset::state, &gone->chipset_state);
    ASSERT_EQ(chipset::output, gone->chipset_output.get());
    chipset::state->regs.intena = 0x4020;
    chipset::output->picture[5] = 0x222222;
    EXPECT_EQ(other.chipset_state.regs.intena, 0x4010);
    EXPECT_EQ(other.chipset_output->picture[5], 0x111111u);
    gone.reset();
    ASSERT_EQ(chipset::state, &chipset::unbound_state());
    ASSERT_EQ(chipset::output, &chipset::unbound_output());
    EXPECT_EQ(chipset::state->regs.intena, 0x4020);
    EXPECT_EQ(chipset::output->picture[5], 0x222222u);

    Machine next;  // bound the first time: it starts from what the modules hold
    machine_bind(next);
    EXPECT_EQ(next.chipset_state.regs.intena, 0x4020);
    EXPECT_EQ(machine_picture(next).pixels[5], 0x222222u);
    chipset::state->regs.intena = 0;
    chipset::output->picture[5] = 0;
}

}  // namespace

// A session run on a machine of its own (online play) starts from the
// runner's machine and hands its end back: the runner then plays on from
// the session's last frame, with the session's host part (its save folder),
// exactly as one machine that ran all the frames.
TEST(TwoMachines, SessionMachineHandsItsEndBackToTheRunner) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    ASSERT_EQ(install_from_cue(DEMO_CUE, data.c_str(), nullptr), nullptr);
    auto setup_for = [&](const char* saves) {
        MachineSetup s;
        s.datadir = data;
        s.savedir = dir.str() + saves;
        std::filesystem::create_directories(s.savedir);
        s.keep_running = true;
        s.debug = match_player("1", 20);
        return s;
    };
    Machine straight, runner;
    machine_boot(straight, setup_for("/saves_straight"));
    std::vector<FrameRecord> frames;
    for (int f = 0; f < 350; ++f) frames.push_back(one_frame(straight));

    // Nothing else is bound while the session plays, as in the runner.
    machine_boot(runner, setup_for("/saves_runner"));
    for (int f = 0; f < 100; ++f) ASSERT_EQ(one_frame(runner), frames[size_t(f)]) << "frame " << f;
    const std::string session_saves = dir.str() + "/saves_session";
    std::filesystem::create_directories(session_saves);
    {
        Machine session;  // never booted: it goes on from the runner's state
        machine_set_save_folder(session, session_saves.c_str());
        for (int f = 100; f < 250; ++f)
            ASSERT_EQ(one_frame(session), frames[size_t(f)]) << "frame " << f;
        machine_take_over(runner, session);
    }
    EXPECT_EQ(machine_frame(runner), 250u);
    EXPECT_EQ(machine_save_folder(runner), session_saves);
    for (int f = 250; f < 350; ++f)
        ASSERT_EQ(one_frame(runner), frames[size_t(f)]) << "frame " << f;
    EXPECT_EQ(machine_digest(runner), machine_digest(straight));
    EXPECT_FALSE(machine_exited(runner));
}

// What a boot is given beyond the data folder: the save folder and the
// game's language are the machine's, and a program that cannot start ends
// the run (kept running, the machine says so) instead of the process.
TEST(TwoMachines, BootSetupIsTheMachines) {
    TempDir dir;
    MachineSetup s;
    s.datadir = dir.str() + "/no_game";
    s.savedir = dir.str() + "/saves";
    s.language = 2;
    s.keep_running = true;
    std::filesystem::create_directories(s.datadir);
    Machine missing;
    machine_boot(missing, s);
    EXPECT_TRUE(machine_exited(missing));
    EXPECT_EQ(machine_save_folder(missing), s.savedir);
    EXPECT_EQ(machine_language(missing), 2);

    Machine other;
    MachineSetup o = s;
    o.savedir = dir.str() + "/other_saves";
    o.language = 1;
    machine_boot(other, o);
    EXPECT_EQ(machine_language(other), 1);
    EXPECT_EQ(machine_save_folder(missing), s.savedir)
        << "a machine's folder went with another's boot";
    EXPECT_EQ(machine_language(missing), 2);
}
