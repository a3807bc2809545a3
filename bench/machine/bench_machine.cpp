// Boots a busy 68k program as the game (five planes, a copper colour on every
// line, eight sprites, a blit a frame, four looping audio channels, the CPU
// computing and polling the beam) and reports emulated frames per second,
// host microseconds per frame and where the time goes.
//
//   bench_machine [frames per round] [rounds] [switch frames]
//                                       (default 2000, 7 and 0)
//
// With switch frames, two machines booted on the program then run that many
// frames each in turn and the bind that switches between them is timed (off
// by default, so that the processor time of a run compares across builds).
//
// The breakdown needs the counters built in: configure a build folder of its
// own with -DKV_TIME_SPLIT=ON (they cost nothing in a build without them).
//
// The machine state after the run is summed into a checksum: two builds that
// print the same checksum ran the same emulated machine.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "bus/time_split.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "debugenv/debug_environment.h"
#include "hle/hle.h"
#include "machine/machine.h"
#include "machine/scheduler.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWarmFrames = 50;
constexpr uint32_t kResults = 0x1F9000;

void run(int frames) {
    for (int f = 0; f < frames; ++f) {
        run_frames(1);
        // As the main loop does after queueing the frame's sound.
        chipset::output->sound_frames = 0;
    }
}

double seconds_for(int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    run(frames);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Snapshot and restore as run-ahead and rollback use them: a snapshot after
// every frame into the same kept copy, and a restore of the snapshot after
// the frame that followed it (which is then run again).  Best and median of
// rounds, in microseconds; the first, full copy into an empty snapshot apart.
struct SnapshotFigures {
    double first_us, snapshot_best, snapshot_median, restore_best, restore_median;
};

double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SnapshotFigures measure_snapshots(int frames, int rounds) {
    Machine m;
    Snapshot kept;
    SnapshotFigures out{};
    const double t0 = now_us();
    machine_snapshot(m, kept);
    out.first_us = now_us() - t0;
    std::vector<double> snap, restore;
    for (int r = 0; r < rounds; ++r) {
        double snap_total = 0, restore_total = 0;
        for (int f = 0; f < frames; ++f) {
            run(1);
            const double a = now_us();
            machine_snapshot(m, kept);
            const double b = now_us();
            run(1);
            const double c = now_us();
            machine_restore(m, kept);
            const double d = now_us();
            snap_total += b - a;
            restore_total += d - c;
        }
        snap.push_back(snap_total / frames);
        restore.push_back(restore_total / frames);
    }
    std::sort(snap.begin(), snap.end());
    std::sort(restore.begin(), restore.end());
    out.snapshot_best = snap.front();
    out.snapshot_median = snap[snap.size() / 2];
    out.restore_best = restore.front();
    out.restore_median = restore[restore.size() / 2];
    return out;
}

// Two machines booted on the program, run a frame each in turn: the time of
// the bind that switches from one to the other, best and median of rounds.
struct SwitchFigures {
    double best, median;
};

SwitchFigures measure_switches(const char* datadir, int frames, int rounds) {
    Machine a, b;
    machine_boot(a, datadir);
    machine_boot(b, datadir);
    std::vector<double> per_round;
    for (int r = 0; r < rounds; ++r) {
        double total = 0;
        for (int f = 0; f < frames; ++f) {
            for (Machine* m : {&a, &b}) {
                const double t0 = now_us();
                machine_bind(*m);
                total += now_us() - t0;
                run_frames(*m, 1);
                machine_sound_taken(*m);
            }
        }
        per_round.push_back(total / (2.0 * frames));
    }
    std::sort(per_round.begin(), per_round.end());
    return {per_round.front(), per_round[per_round.size() / 2]};
}

uint64_t machine_checksum() {
    uint64_t h = 0xCBF29CE484222325ull;
    h = fnv(h, bus::chip(), CHIP_SIZE);
    h = fnv(h, chipset::output->picture, sizeof chipset::output->picture);
    h = fnv(h, &cpu::regs(), sizeof(cpu::Registers));
    h = fnv(h, chipset::state->regs.custom, sizeof chipset::state->regs.custom);
    h = fnv(h, chipset::state->display.palette, sizeof chipset::state->display.palette);
    h = fnv(h, &chipset::state->regs.intreq, sizeof chipset::state->regs.intreq);
    h = fnv(h, chipset::output->sound, sizeof chipset::output->sound);
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const int switch_frames = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;

    std::string tmpl = (fs::temp_directory_path() / "kvbench.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        std::fprintf(stderr, "bench_machine: cannot create a data folder\n");
        return 1;
    }
    const fs::path dir = buf.data();
    std::error_code ec;
    fs::copy_file(BUSY_HUNK, dir / "KVCD", ec);
    if (ec) {
        std::fprintf(stderr, "bench_machine: cannot copy %s\n", BUSY_HUNK);
        return 1;
    }
    fs::create_directory(dir / "saves", ec);
    const std::string saves = (dir / "saves").string();
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s", saves.c_str());

    debug_options_load_environment();
    core_start(dir.string().c_str());
    run(kWarmFrames);
    if (mem_r32(kResults) == 0) {
        std::fprintf(stderr, "bench_machine: the program did not start its frame loop\n");
        return 1;
    }

    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) us.push_back(seconds_for(frames) * 1e6 / frames);
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    const double best = sorted.front(), median = sorted[sorted.size() / 2];

    std::printf("busy machine: five planes, copper colour per line, eight sprites, a blit a frame,\n"
                "four audio channels, CPU computing and polling the beam\n");
    std::printf("frames/s: best %.0f, median %.0f  (%d rounds of %d frames)\n", 1e6 / best, 1e6 / median,
                rounds, frames);
    std::printf("host us/frame: best %.1f, median %.1f\n", best, median);
    // One more round, with the time split on where it is built in; it runs in
    // every build so that the checksum covers the same frames.
    if constexpr (TIME_SPLIT_BUILT) {
        for (uint64_t& t : time_split_ticks) t = 0;
        time_split_on = true;
        const uint64_t tick0 = time_split_now();
        const double split_seconds = seconds_for(frames);
        const uint64_t ticks = time_split_now() - tick0;
        time_split_on = false;
        const double us_per_tick = split_seconds * 1e6 / double(ticks ? ticks : 1);
        auto part = [&](uint64_t t) { return double(t) * us_per_tick / frames; };
        const uint64_t line_only = time_split_ticks[SPLIT_LINE] - time_split_ticks[SPLIT_RENDER] -
                                   time_split_ticks[SPLIT_AUDIO];
        const double total = split_seconds * 1e6 / frames;
        const double rest = total - part(time_split_ticks[SPLIT_CPU]) - part(time_split_ticks[SPLIT_HLE]) -
                            part(time_split_ticks[SPLIT_LINE]);
        std::printf("breakdown (us/frame, one round with the split on, %.1f us/frame):\n", total);
        std::printf("  CPU slices          %7.1f\n", part(time_split_ticks[SPLIT_CPU]));
        std::printf("  HLE dispatch        %7.1f\n", part(time_split_ticks[SPLIT_HLE]));
        std::printf("  chipset line work   %7.1f  (copper, sprites, CIAs, blitter checks)\n", part(line_only));
        std::printf("  line renderer       %7.1f\n", part(time_split_ticks[SPLIT_RENDER]));
        std::printf("  audio               %7.1f\n", part(time_split_ticks[SPLIT_AUDIO]));
        std::printf("  frame end, rest     %7.1f\n", rest);
    } else {
        run(frames);
        std::printf("breakdown: not built in (configure with -DKV_TIME_SPLIT=ON)\n");
    }
    const uint64_t run_frames_total = uint64_t(kWarmFrames) + uint64_t(rounds + 1) * uint64_t(frames);
    std::printf("program: frame %u, vertical blanks %u, after %llu emulated frames\n", mem_r32(kResults),
                mem_r32(kResults + 4), (unsigned long long)run_frames_total);
    const uint64_t checksum = machine_checksum();
    // After the checksum: the restores run frames again.
    const SnapshotFigures s = measure_snapshots(std::min(frames, 500), rounds);
    std::printf("snapshot after a frame (us): best %.2f, median %.2f; the first, whole copy %.1f\n",
                s.snapshot_best, s.snapshot_median, s.first_us);
    std::printf("restore of the frame before (us): best %.2f, median %.2f\n", s.restore_best, s.restore_median);
    std::printf("snapshot + restore: %.1f %% of a frame (best against best)\n",
                100.0 * (s.snapshot_best + s.restore_best) / best);
    if (switch_frames > 0) {
        const SwitchFigures sw = measure_switches(dir.string().c_str(), switch_frames, rounds);
        std::printf("switch between two machines (us): best %.2f, median %.2f\n", sw.best,
                    sw.median);
    }
    std::printf("machine checksum %016llx\n", (unsigned long long)checksum);
    fs::remove_all(dir, ec);
    return 0;
}
