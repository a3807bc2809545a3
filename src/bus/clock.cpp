// The machine's clock and the host-time split's counters.
#include "bus/clock.h"

#include "bus/cpu_binding.h"
#include "bus/state_io.h"
#include "bus/time_split.h"
#include "cpu/m68k.h"

namespace bus {
namespace {
Clock unbound;
}  // namespace
Clock& unbound_clock() { return unbound; }
// Starts at the zeroed clock because now_cck dereferences this pointer without a check.
Clock* clock = &unbound;
}  // namespace bus

bool time_split_on;
uint64_t time_split_ticks[SPLIT_PARTS];
int state_pos32;

namespace {
constexpr int CPU_CYCLES_PER_CCK = 4;
}

uint64_t now_cck() {
    const int64_t extra = interp_active ? m68k_cycles_run() : 0;
    const bus::Clock& c = *bus::clock;
    // Cycles are added before dividing so that remainders carry: 6 done plus 6 running give 3
    // colour clocks, not 1 + 1.
    return c.line_cck_base + uint64_t((int64_t(c.line_cycles_done) + extra) / CPU_CYCLES_PER_CCK);
}
