// Runs the machine without a window for the state-file tests, one machine
// per process:
//
//   state_tool run DATA N STATE M DIGESTS   boot, N frames, save STATE, M frames
//   state_tool load DATA STATE M DIGESTS [RESAVE]
//                                           boot, load STATE, [save RESAVE,] M frames
//   state_tool refuse DATA STATE            boot, 3 frames; every cut of STATE
//                                           and every corrupted copy is refused
//                                           and leaves the machine as it was
//   state_tool fresh DATA M DIGESTS         boot, M frames
//   state_tool twoboot DATA1 N DATA2 M DIGESTS
//                                           boot DATA1, N frames, then boot
//                                           DATA2 in the same process, M frames
//   state_tool scramble DATA STATE N        N copies of STATE with random bytes
//                                           in the chipset section or the OS
//                                           tables: each is refused, or loads
//                                           and runs 2 frames
//
// DIGESTS gets one line per frame run after the save or load: digests of the
// frame buffer, the frame's sound, the CPU registers, the custom registers
// and chip memory.
#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "debugenv/debug_environment.h"
#include "files.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"

namespace {

uint64_t fnv(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

void boot(const char* data) {
    mkdir(data, 0755);
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", data);
    mkdir(hle_savedir, 0755);
    debug_options_load_environment();
    core_start(data);
}

void one_frame() {
    audio_frame_start();
    run_frames(1);
}

bool run_with_digests(int frames, const char* out_path) {
    FILE* out = std::fopen(out_path, "w");
    if (!out) return false;
    for (int f = 0; f < frames; ++f) {
        one_frame();
        std::fprintf(
            out,
            "frame %" PRIu64 " fb %016" PRIx64 " sound %016" PRIx64 " frames %d cpu %016" PRIx64
            " custom %016" PRIx64 " intreq %04x chip %016" PRIx64 "\n",
            bus::clock->frame_no, fnv(chipset::output->picture, sizeof chipset::output->picture),
            fnv(chipset::output->sound, size_t(chipset::output->sound_frames) * 4),
            chipset::output->sound_frames, fnv(&cpu::regs(), sizeof(cpu::Registers)),
            fnv(chipset::state->regs.custom, sizeof chipset::state->regs.custom),
            unsigned(chipset::state->regs.intreq), fnv(bus::chip(), CHIP_SIZE));
    }
    return std::fclose(out) == 0;
}

// The whole saved state of the running machine, as a save would write it.
uint64_t machine_digest(const std::string& scratch) {
    if (!machine_state_file(scratch.c_str(), 1)) return 0;
    const std::vector<uint8_t> bytes = kv_test::read_bytes(scratch);
    return fnv(bytes.data(), bytes.size());
}

template <class T>
void poke(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Copies of a good file with one table count, index or value out of range.
std::vector<std::pair<std::string, std::vector<uint8_t>>> corrupted_copies(const std::vector<uint8_t>& good) {
    constexpr size_t cs = STATE_CHIPSET_OFFSET;
    constexpr size_t hs = cs + 2212;  // OS section of a version-2 file
    struct Edit {
        const char* name;
        size_t at;
        int32_t value;
    };
    const Edit edits[] = {
        {"version 3", 4, 3},
        {"cd32 shift -1", cs + 1720 + 4, -1},
        {"sprite state 4", cs + 1976, 4},
        {"channel byte index 2", cs + 1756 + 24, 2},
        {"channel words 65537", cs + 1756 + 20, 65537},
        {"nfree 257", hs + 526336, 257},
        {"nused -1", hs + 534532, -1},
        {"nservers[5] 17", hs + 535560 + 5 * 4, 17},
        {"nvbll 9", hs + 535752, 9},
        {"nictx 17", hs + 536396, 17},
        {"nmq 257", hs + 538468, 257},
        {"npio 33", hs + 538984, 33},
        {"file slot 0 open", hs + 539012, 1},
        {"file flag 2", hs + 539012 + 12, 2},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const Edit& e : edits) {
        std::vector<uint8_t> b = good;
        poke(b, e.at, int32_t(e.value));
        out.emplace_back(e.name, b);
    }
    // Table entries that the emulation would follow into memory, each breaking
    // one rule; a count is raised where the entry would not be in use.
    struct Poke {
        size_t at;
        uint32_t value;
    };
    struct EntryEdit {
        const char* name;
        std::vector<Poke> pokes;
    };
    constexpr size_t freel = hs + 524288, used = hs + 526340, servers = hs + 534536, nservers = hs + 535560,
                     intvec = hs + 535624, vblank = hs + 535688, ictx = hs + 535756, mq = hs + 536420,
                     pio = hs + 538472;
    const EntryEdit entry_edits[] = {
        {"free block past chip memory", {{freel, 0x200000}}},
        {"free block below the arena", {{freel, 0x800}}},
        {"free block running past the arena", {{freel + 4, 0x1F0000}}},
        {"empty free block", {{freel + 4, 0}}},
        {"free block of a part unit", {{freel + 4, 12}}},
        {"free blocks out of order", {{hs + 526336, 2}, {freel + 8, 0x1000}, {freel + 12, 8}}},
        {"allocation record past the arena", {{hs + 534532, 1}, {used, 0x1FFFF8}, {used + 4, 16}}},
        {"interrupt server outside chip memory", {{nservers + 4 * 5, 1}, {servers + 64 * 5, 0xF00000}}},
        {"interrupt vector outside chip memory", {{intvec + 4 * 3, 0xF80000}}},
        {"vertical-blank routine outside chip memory", {{hs + 535752, 1}, {vblank, 0x300000}}},
        {"interrupt context of level 9", {{hs + 536396, 1}, {ictx, 9}, {ictx + 4, 5}}},
        {"interrupt context of source 16", {{hs + 536396, 1}, {ictx, 3}, {ictx + 4, 16}}},
        {"interrupt context past its servers", {{hs + 536396, 1}, {ictx, 3}, {ictx + 4, 5}, {ictx + 8, 25}}},
        {"interrupt context in state 3", {{hs + 536396, 1}, {ictx, 3}, {ictx + 4, 5}, {ictx + 12, 3}}},
        {"message for port 0", {{mq, 0}}},
        {"message port past chip memory", {{mq, 0x200000}}},
        {"message outside chip memory", {{mq + 4, 0xF00100}}},
        {"I/O request outside chip memory", {{pio, 0xF40000}}},
        {"playing CD request outside chip memory", {{hs + 538988, 0x7FFFFFFF}}},
        {"CD wait port outside chip memory", {{hs + 539008, 0x200000}}},
        {"file wait flag 2", {{hs + 536412, 2}}},
        {"blocked-call flag 2", {{hs + 536416, 2}}},
        {"CD track 100", {{cs + 2176, 100}}},
        {"CD track -1", {{cs + 2176, 0xFFFFFFFF}}},
        {"copper position far past its line", {{cs + 1972, 100000}}},
        {"Disable nesting below 0", {{hs + 536400, 0x80000000}}},
    };
    for (const EntryEdit& e : entry_edits) {
        std::vector<uint8_t> b = good;
        for (const Poke& p : e.pokes) poke(b, p.at, p.value);
        out.emplace_back(e.name, b);
    }
    // Doubles that would stall or poison the mixer.
    const std::pair<const char*, size_t> doubles[] = {
        {"outacc NaN", cs + 1948}, {"channel phase 1e300", cs + 1756 + 32}, {"cd volume 2", cs + 2188}};
    const double bad_values[] = {std::nan(""), 1e300, 2.0};
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> b = good;
        poke(b, doubles[k].second, bad_values[k]);
        out.emplace_back(doubles[k].first, b);
    }
    // An open file's path without its terminator.
    size_t rec = hs + 539012;
    for (int slot = 0; slot < 64; ++slot) {
        int32_t open = 0;
        std::memcpy(&open, good.data() + rec, 4);
        if (open == 1) {
            std::vector<uint8_t> b = good;
            std::memset(b.data() + rec + 12, 'a', 1024);
            out.emplace_back("unterminated path", b);
            break;
        }
        rec += 12 + (open == 1 ? 1024 : 0);
    }
    return out;
}

int refuse(const char* data, const char* state) {
    boot(data);
    for (int f = 0; f < 3; ++f) one_frame();
    const std::string scratch = std::string(hle_savedir) + "/scratch.kvs";
    const uint64_t before = machine_digest(scratch);
    const std::vector<uint8_t> good = kv_test::read_bytes(state);
    if (good.size() < STATE_CHIPSET_OFFSET) {
        std::printf("state file too short\n");
        return 1;
    }
    int accepted = 0;
    for (size_t n = 0; n < good.size(); ++n)
        if (machine_state_load_bytes(std::span<const uint8_t>(good.data(), n))) ++accepted, std::printf("cut %zu accepted\n", n);
    // The same through real files, at a few places in every section.
    const std::string cut_path = std::string(hle_savedir) + "/cut.kvs";
    for (size_t n : {size_t(0), size_t(3), size_t(8), size_t(95), size_t(96), STATE_CHIPSET_OFFSET - 1,
                     STATE_CHIPSET_OFFSET, STATE_CHIPSET_OFFSET + 2211, STATE_CHIPSET_OFFSET + 2212,
                     good.size() - 1025, good.size() - 1}) {
        std::ofstream(cut_path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(n));
        if (machine_state_file(cut_path.c_str(), 0)) ++accepted, std::printf("file cut %zu accepted\n", n);
    }
    for (const auto& [name, bytes] : corrupted_copies(good))
        if (machine_state_load_bytes(bytes)) ++accepted, std::printf("corrupted copy '%s' accepted\n", name.c_str());
    const uint64_t after = machine_digest(scratch);
    if (accepted || before != after || before == 0) {
        std::printf("refused: %d accepted, machine %s\n", accepted, before == after ? "unchanged" : "changed");
        return 1;
    }
    if (!machine_state_file(state, 0) || machine_digest(scratch) == before) {
        std::printf("the whole file did not load\n");
        return 1;
    }
    std::printf("refused %zu cuts, machine unchanged\n", good.size());
    return 0;
}

int scramble(const char* data, const char* state, int copies) {
    boot(data);
    hle_keep_running = 1;  // a program crashed by its own bad memory must not end the run
    const std::vector<uint8_t> good = kv_test::read_bytes(state);
    if (good.size() < STATE_CHIPSET_OFFSET + 2212 + 539012) return 1;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int loaded = 0;
    for (int k = 0; k < copies; ++k) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + int(next() >> 29);
        // Even copies: the chipset section; odd ones: the OS tables after its memory.
        const size_t from = k % 2 ? STATE_CHIPSET_OFFSET + 2212 + 524288 : STATE_CHIPSET_OFFSET;
        const size_t span = k % 2 ? 539012 - 524288 : 2212;
        for (int i = 0; i < flips; ++i) b[from + (next() >> 8) % span] = uint8_t(next() >> 24);
        if (!machine_state_load_bytes(b)) continue;
        ++loaded;
        hle::state->exited = 0;
        one_frame();
        one_frame();
    }
    std::printf("scrambled %d copies, %d loaded and ran\n", copies, loaded);
    return 0;
}

int usage() {
    std::fprintf(stderr, "uso: state_tool run|load|refuse ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "run" && argc == 7) {
        boot(argv[2]);
        const int before = std::atoi(argv[3]);
        for (int f = 0; f < before; ++f) one_frame();
        if (!machine_state_file(argv[4], 1)) {
            std::fprintf(stderr, "salvataggio fallito\n");
            return 1;
        }
        return run_with_digests(std::atoi(argv[5]), argv[6]) ? 0 : 1;
    }
    if (mode == "load" && (argc == 6 || argc == 7)) {
        boot(argv[2]);
        if (!machine_state_file(argv[3], 0)) {
            std::fprintf(stderr, "caricamento fallito\n");
            return 1;
        }
        if (argc == 7 && !machine_state_file(argv[6], 1)) {
            std::fprintf(stderr, "salvataggio fallito\n");
            return 1;
        }
        return run_with_digests(std::atoi(argv[4]), argv[5]) ? 0 : 1;
    }
    if (mode == "fresh" && argc == 5) {
        boot(argv[2]);
        return run_with_digests(std::atoi(argv[3]), argv[4]) ? 0 : 1;
    }
    if (mode == "twoboot" && argc == 7) {
        boot(argv[2]);
        for (int f = std::atoi(argv[3]); f > 0; --f) one_frame();
        boot(argv[4]);
        return run_with_digests(std::atoi(argv[5]), argv[6]) ? 0 : 1;
    }
    if (mode == "refuse" && argc == 4) return refuse(argv[2], argv[3]);
    if (mode == "scramble" && argc == 5) return scramble(argv[2], argv[3], std::atoi(argv[4]));
    return usage();
}
