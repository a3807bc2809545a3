// Reads the machine's diagnostic switches from the environment once, for the
// programs that offer them; the core itself never looks at the environment.
#include "debugenv/debug_environment.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A frame-number switch: set and made of decimal digits only (so an empty or
// mistyped value never matches frame 0).
bool frame_number(const char* value, unsigned long long& out) {
    if (!value || !*value) return false;
    unsigned long long n = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9' || n > (~0ull - 9) / 10) return false;
        n = n * 10 + unsigned(*p - '0');
    }
    out = n;
    return true;
}

int blit_speed(const char* text) {
    if (!text) return 100;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // A negative speed would put the end time before the start and wrap it.
    if (v < 0) return 100;
    return v > INT_MAX ? INT_MAX : int(v);
}

int32_t decimal(const char* v) { return v ? int32_t(std::strtol(v, nullptr, 10)) : 0; }

}  // namespace

DebugOptions debug_options_from_environment() {
    DebugOptions o;
    if (const char* lo = std::getenv("WATCHLO")) {
        o.watch = true;
        o.watch_lo = uint32_t(std::strtoul(lo, nullptr, 16));
        // Without an upper bound the watch reaches to the top of the address space.
        const char* hi = std::getenv("WATCHHI");
        o.watch_hi = hi ? std::strtoull(hi, nullptr, 16) : 0x100000000ull;
    }
    const char* tf = std::getenv("TRACEF");
    o.run_trace = tf != nullptr;
    o.trace_frame = tf ? std::strtoull(tf, nullptr, 10) : 0;
    const char* tn = std::getenv("TRACEN");
    o.trace_count = tn ? std::atol(tn) : 4000;
    if (const char* pc = std::getenv("DBGPC")) {
        o.pc_lines = true;
        o.pc_lines_from = std::atoi(pc);
    }

    o.blit_speed = blit_speed(std::getenv("KV_BLITSPEED"));
    o.no_render = std::getenv("NORENDER") != nullptr;
    if (unsigned long long n; frame_number(std::getenv("LINEDBG"), n) && n <= 0x7FFFFFFF)
        o.line_debug = int(n);
    if (unsigned long long n; frame_number(std::getenv("CHIPDUMP"), n)) {
        o.chip_dump = true;
        o.chip_dump_frame = n;
    }
    o.chip_dump_cop2 = std::getenv("COP2") != nullptr;
    o.swap_stat = std::getenv("SWAPSTAT") != nullptr;
    o.blit_stat = std::getenv("BLITSTAT") != nullptr;
    // A multiple of -n is a multiple of n; starts are kept where the difference cannot overflow.
    constexpr long long SNAP_LIMIT = 1ll << 61;
    const char* snap = std::getenv("SNAP");
    const char* snap_start = std::getenv("SNAPSTART");
    o.snap_every = std::llabs(std::clamp(snap ? std::atoll(snap) : 0, -SNAP_LIMIT, SNAP_LIMIT));
    o.snap_start = std::clamp(snap_start ? std::atoll(snap_start) : 0, -SNAP_LIMIT, SNAP_LIMIT);
    if (const char* wav = std::getenv("WAV")) o.wav_path = wav;

    if (const char* input = std::getenv("INPUT")) o.input_script = input;
    if (const char* sel = std::getenv("LANG_SEL")) {
        o.language_forced = true;
        o.language_selection = decimal(sel);
    }
    o.cheats = decimal(std::getenv("KV_CHEATS"));
    o.cheats_at = decimal(std::getenv("KV_CHEATS_AT"));
    return o;
}

void debug_options_load_environment() { debug_options_set(debug_options_from_environment()); }
