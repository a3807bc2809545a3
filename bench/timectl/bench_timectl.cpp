// Time control's costs.
//
//   bench_timectl [DEMO_DATA_FOLDER] [SECONDS]     (default: the demo disc
//                                                    installed afresh, 60 s)
//
// 1. The rewind ring on the demo game, a match played by scripted pads: the
//    bytes of compressed differences a second of play adds, the time to take
//    a frame's state and to compress its difference, a step back; and the
//    same differences through zstd's other fast levels and LZ4, for the
//    choice of compressor.
// 1b. The same match side by side, frame by frame in turns: the ring as it
//    is (the whole state file, its difference from the one before, zstd)
//    against differences of the in-memory snapshot (only the pages written
//    since the last frame, the registers and tables, zstd): time a frame and
//    bytes a second.
// 2. A run-ahead pass on the busy program: the real frame, a state taken,
//    N frames more, the state put back, for N = 0..3.
#include <unistd.h>
#ifdef KV_BENCH_LZ4
#include <lz4.h>
#endif
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/state.h"
#include "debugenv/debug_environment.h"
#include "hle/hle.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"
#include "replay/rewind_ring.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// Each query sorts v in place, so the order in which samples came in is lost at the first one. An
// even count gives the upper of the two middle values: with 300 samples the median is element 150
// of the sorted list. No samples give 0.
struct Stats {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double best() {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.front();
    }
    double worst() {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.back();
    }
};

// The match of the replay tests: Play, then both players walk in, strike and jump.
const char* const MATCH =
    "100-104:1:20000,110-99999:1:1,130-99999:0:2,200-201:1:400000,260-261:0:400000,330-340:1:8,"
    "420-421:0:400000,500-501:1:400000,620-640:0:800000,800-801:1:400000,900-901:0:400000,"
    "1100-1101:1:400000,1300-1320:1:8,1500-1501:0:400000,1700-1701:1:400000,1900-1901:0:400000,"
    "2100-2101:1:400000,2300-2320:0:800000,2500-2501:1:400000,2700-2701:0:400000";

// mkdtemp writes the final name over the X's, so it gets a writable copy ended by a zero byte. An
// empty result means failure, and main then stops.
std::string temp_folder() {
    std::string tmpl = (fs::temp_directory_path() / "kvbench.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

void boot(const std::string& dir) {
    fs::create_directories(dir + "/saves");
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", dir.c_str());
    core_start(dir.c_str());
}

void frame() {
    run_frames(1);
    chipset::output->sound_frames = 0;
}

int ring_bench(const std::string& data, int seconds) {
    setenv("INPUT", MATCH, 1);
    debug_options_load_environment();
    boot(data);
    const int frames = seconds * 50;
    RewindRing ring;
    ring.configure(size_t(frames) + 1, size_t(256) << 20);  // large enough to keep everything
    std::vector<uint8_t> state, previous, diff;
    Stats take, push, emu;
    std::vector<std::vector<uint8_t>> diffs;  // every 10th difference, for the other compressors
    size_t state_bytes = 0;
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        frame();
        emu.add(us_since(t0));
        t0 = Clock::now();
        if (!machine_state_save_bytes(state)) return 1;
        take.add(us_since(t0));
        state_bytes = state.size();
        t0 = Clock::now();
        ring.push(state);
        push.add(us_since(t0));
        if (f % 10 == 0 && !previous.empty() && previous.size() == state.size()) {
            diff.resize(state.size());
            for (size_t i = 0; i < state.size(); ++i) diff[i] = state[i] ^ previous[i];
            diffs.push_back(diff);
        }
        previous = state;
    }
    const double per_second = double(ring.stored_bytes()) / (double(frames - 1) / 50.0);
    std::printf("rewind ring, demo game, %d s of a match (%d frames), state %zu bytes\n", seconds, frames, state_bytes);
    std::printf("  emulated frame: median %.0f us\n", emu.median());
    std::printf("  taking the state: median %.0f us, worst %.0f us\n", take.median(), take.worst());
    std::printf("  difference + zstd level 1 (push): median %.0f us, best %.0f us, worst %.0f us\n", push.median(),
                push.best(), push.worst());
    std::printf("  stored: %.0f bytes per second of play (%.1f KB a frame); 30 s: %.1f MB, 120 s: %.1f MB\n",
                per_second, per_second / 50 / 1024, per_second * 30 / 1048576, per_second * 120 / 1048576);
    Stats back;
    for (int i = 0; i < 200; ++i) {
        const auto t0 = Clock::now();
        if (!ring.step_back(state)) break;
        back.add(us_since(t0));
    }
    std::printf("  step back (decompress + undo): median %.0f us\n", back.median());

    // The same differences through the other candidates.
    std::printf("  %zu differences through each compressor:\n", diffs.size());
    std::vector<uint8_t> out(ZSTD_compressBound(state_bytes) + 65536);
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    for (int level : {-5, -1, 1, 3}) {
        Stats t;
        double bytes = 0;
        for (const auto& d : diffs) {
            const auto t0 = Clock::now();
            const size_t n = ZSTD_compressCCtx(cctx, out.data(), out.size(), d.data(), d.size(), level);
            t.add(us_since(t0));
            bytes += double(n);
        }
        std::printf("    zstd level %2d: median %5.0f us, %7.0f bytes a frame\n", level, t.median(),
                    bytes / double(diffs.size()));
    }
    ZSTD_freeCCtx(cctx);
#ifdef KV_BENCH_LZ4
    {
        Stats t;
        double bytes = 0;
        out.resize(size_t(LZ4_compressBound(int(state_bytes))));
        for (const auto& d : diffs) {
            const auto t0 = Clock::now();
            const int n = LZ4_compress_default(reinterpret_cast<const char*>(d.data()), reinterpret_cast<char*>(out.data()),
                                               int(d.size()), int(out.size()));
            t.add(us_since(t0));
            bytes += double(n);
        }
        std::printf("    lz4 (default): median %5.0f us, %7.0f bytes a frame\n", t.median(), bytes / double(diffs.size()));
    }
#endif
    unsetenv("INPUT");
    debug_options_load_environment();
    return 0;
}

// The difference the snapshot of this frame makes to the kept one: for
// every page written since, its number and its bytes XOR the kept ones
// (chip memory, then the OS emulation's with the top bit set), then the
// registers and tables XOR the kept ones; the snapshot is then taken.
void snapshot_difference(Machine& machine, Snapshot& kept, std::vector<uint8_t>& out) {
    out.clear();
    auto pages = [&](const uint8_t* memory, const uint32_t* marks, uint32_t count, const std::vector<uint8_t>& old,
                     const std::vector<uint32_t>& old_marks, uint32_t flag) {
        for (uint32_t p = 0; p < count; ++p) {
            if (marks[p] == old_marks[p]) continue;
            const uint32_t tag = p | flag;
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
            const size_t at = out.size();
            out.resize(at + 256);
            for (size_t i = 0; i < 256; ++i) out[at + i] = memory[size_t(p) * 256 + i] ^ old[size_t(p) * 256 + i];
        }
    };
    pages(bus::chip(), bus::memory->pagegen, PAGE_COUNT, kept.chip, kept.chip_marks, 0);
    pages(bus::hle_ram(), bus::memory->hle_pagegen, HLE_PAGE_COUNT, kept.hle, kept.hle_marks,
          0x80000000u);
    static std::vector<uint8_t> old_state;
    old_state = kept.state;
    machine_snapshot(machine, kept);
    const size_t at = out.size();
    out.resize(at + kept.state.size());
    for (size_t i = 0; i < kept.state.size(); ++i) out[at + i] = kept.state[i] ^ (i < old_state.size() ? old_state[i] : 0);
}

int snapshot_ring_bench(const std::string& data, int seconds) {
    setenv("INPUT", MATCH, 1);
    debug_options_load_environment();
    boot(data);
    Machine machine;
    Snapshot kept;
    machine_snapshot(machine, kept);
    const int frames = seconds * 50;
    RewindRing ring;
    ring.configure(size_t(frames) + 1, size_t(256) << 20);
    std::vector<uint8_t> state, difference, packed(ZSTD_compressBound(CHIP_SIZE + HLE_SIZE + (1u << 20)));
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    Stats file_way, snapshot_way, gather, unpack;
    double snapshot_bytes = 0, pages = 0;
    for (int f = 0; f < frames; ++f) {
        frame();
        auto by_file = [&] {
            const auto t0 = Clock::now();
            if (machine_state_save_bytes(state)) ring.push(state);
            file_way.add(us_since(t0));
        };
        auto by_snapshot = [&] {
            const auto t0 = Clock::now();
            snapshot_difference(machine, kept, difference);
            gather.add(us_since(t0));
            const size_t n = ZSTD_compressCCtx(cctx, packed.data(), packed.size(), difference.data(), difference.size(), 1);
            snapshot_way.add(us_since(t0));
            snapshot_bytes += double(n);
            pages += double(difference.size() - kept.state.size()) / 260.0;
            if (f % 10 == 0) {
                std::vector<uint8_t> back(difference.size());
                const auto t1 = Clock::now();
                ZSTD_decompressDCtx(dctx, back.data(), back.size(), packed.data(), n);
                unpack.add(us_since(t1));
            }
        };
        // In turns, so that neither always finds the caches warmed by the other.
        if (f % 2) {
            by_file();
            by_snapshot();
        } else {
            by_snapshot();
            by_file();
        }
    }
    ZSTD_freeCCtx(cctx);
    ZSTD_freeDCtx(dctx);
    const double secs = double(frames - 1) / 50.0;
    std::printf("rewind ring side by side, demo game, %d s of a match, frame by frame in turns\n", seconds);
    std::printf("  state file + difference + zstd 1: median %.0f us, best %.0f us; %.0f bytes a second\n",
                file_way.median(), file_way.best(), double(ring.stored_bytes()) / secs);
    std::printf("  snapshot pages + difference + zstd 1: median %.0f us, best %.0f us (gathering %.0f us); "
                "%.0f bytes a second, %.0f pages a frame\n",
                snapshot_way.median(), snapshot_way.best(), gather.median(), snapshot_bytes / secs,
                pages / double(frames));
    std::printf("  unpacking a snapshot difference: median %.0f us\n", unpack.median());
    unsetenv("INPUT");
    debug_options_load_environment();
    return 0;
}

// N = 0 times the real frame alone and is the baseline for the other three rows.
int runahead_bench(const std::string& busy_dir) {
    boot(busy_dir);
    // One second of warm-up, left out of the figures.
    for (int i = 0; i < 50; ++i) frame();
    std::vector<uint8_t> state;
    std::printf("run-ahead pass, busy program (real frame, take the state, N frames, put it back)\n");
    for (int n = 0; n <= 3; ++n) {
        Stats pass;
        for (int round = 0; round < 300; ++round) {
            const auto t0 = Clock::now();
            frame();
            // Putting the state back undoes the N extra frames, so a round moves the machine on by
            // one frame whatever N is, and the next round starts where the real frame ended.
            if (n > 0) {
                machine_state_save_bytes(state);
                for (int k = 0; k < n; ++k) frame();
                machine_state_load_bytes(state);
            }
            pass.add(us_since(t0));
        }
        // The pass is 20000 us, so dividing by 200 gives per cent: 5000 us print as 25.0 %.
        std::printf("  N = %d: median %.0f us, best %.0f us (%.1f %% of the 20 ms pass)\n", n, pass.median(),
                    pass.best(), pass.median() / 200.0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 60;
    std::string data = argc > 1 ? argv[1] : "";
    std::string scratch = temp_folder();
    if (scratch.empty()) return 1;
    if (data.empty()) {
#ifdef DEMO_CUE
        data = scratch + "/demo";
        const std::string cmd = std::string("'") + KVINSTALL + "' '" + DEMO_CUE + "' '" + data + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench_timectl: cannot install the demo disc\n");
            return 1;
        }
#else
        std::fprintf(stderr, "bench_timectl: give the demo game's data folder\n");
        return 2;
#endif
    }
    int status = ring_bench(data, seconds);
    status |= snapshot_ring_bench(data, seconds);
    std::error_code ec;
    const std::string busy = scratch + "/busy";
    fs::create_directories(busy, ec);
    fs::copy_file(BUSY_HUNK, busy + "/KVCD", ec);
    if (ec) {
        std::fprintf(stderr, "bench_timectl: cannot copy %s\n", BUSY_HUNK);
        return 1;
    }
    status |= runahead_bench(busy);
    fs::remove_all(scratch, ec);
    return status;
}
